#pragma once

#include <memory>
#include <string>

#include "app/app_services.h"
#include "files/cleanup_browser.h"
#include "files/cleanup_startup.h"
#include "files/guarded_close.h"
#include "files/guarded_trash.h"
#include "files/protected_apps.h"
#include "files/storage_insights.h"
#include "platform/trash.h"

namespace tavro::app {

// The system would see a path only up to a NUL, not what was checked: such a path is refused.
inline constexpr const char* NUL_IN_PATH = "A path cannot contain a NUL character.";
inline bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The files subsystem's services the facade's cleanup, storage and guarded methods use.
struct FileTools {
  FileTools(const AppServices& s, const scan::SystemScanner& scanner)
      : protected_apps(s.db),
        startup(s.autostart, s.platform.clock, s.paths.logs, s.paths.data / "startup-backup"),
        browsers(s.platform.env, s.process_stats),
        trash(platform::make_trash(s.platform.env, s.platform.clock)),
        guarded_trash(*trash, protected_apps, scanner),
        guarded_close(s.window_closer, protected_apps),
        insights(s.platform.env, s.platform.folders, s.platform.clock) {}

  files::ProtectedApps protected_apps;
  files::StartupSwitch startup;
  files::BrowserCaches browsers;
  std::unique_ptr<platform::Trash> trash;
  files::GuardedTrash guarded_trash;
  files::GuardedClose guarded_close;
  files::StorageInsights insights;
};

}  // namespace tavro::app
