#pragma once

#include <memory>

#include "files/cleanup_browser.h"
#include "files/cleanup_startup.h"
#include "files/protected_apps.h"

namespace tavro::app {

// The files subsystem's services the facade's cleanup, storage and guarded methods use.
struct FileTools {
  files::ProtectedApps protected_apps;
  files::StartupSwitch startup;
  files::BrowserCaches browsers;
};

}  // namespace tavro::app
