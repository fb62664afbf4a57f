#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "platform/launcher_surface.h"
#include "platform/notifier.h"

namespace tavro::platform {

// The parts of the Linux backend that need a desktop session (GTK, WebKitGTK, the tray,
// libnotify) live in tavro_platform_desktop, which only the desktop application links.
// make_desktop() is declared in platform/desktop.h.
std::unique_ptr<Notifier> make_linux_notifier();

// The launcher's floating window; fails where the session cannot place or raise windows.
Result<std::unique_ptr<LauncherSurface>> make_gtk_launcher_surface(const std::string& title, int x, int y, int size,
                                                                   LauncherSurface::Events events);

}  // namespace tavro::platform
