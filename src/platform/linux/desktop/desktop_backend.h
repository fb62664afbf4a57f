#pragma once

#include <memory>

#include "platform/notifier.h"

namespace tavro::platform {

// The parts of the Linux backend that need a desktop session (GTK, WebKitGTK, the tray,
// libnotify) live in tavro_platform_desktop, which only the desktop application links.
// make_desktop() is declared in platform/desktop.h.
std::unique_ptr<Notifier> make_linux_notifier();

}  // namespace tavro::platform
