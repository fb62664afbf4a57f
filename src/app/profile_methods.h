#pragma once

#include <array>
#include <string_view>

#include "app/data_paths.h"
#include "app/method_table.h"
#include "platform/app_launch.h"
#include "platform/environment.h"

namespace tavro::storage {
class Database;
}

namespace tavro::app {

// The settings a named profile holds, in the order its snapshot lists them.
inline constexpr std::array<std::string_view, 11> PROFILE_KEYS = {
    "ai_enabled",           "protected_apps_defaults", "protected_apps_extra", "schedule_enabled",
    "schedule_cadence",     "schedule_actions",        "health_watch_enabled", "health_watch_disk_gb",
    "health_watch_ram_pct", "theme",                   "scan_on_startup"};

// get_about, open_error_log, the first-run mode and the named setting profiles.
void add_profile_methods(MethodTable& methods, storage::Database& db, const DataPaths& paths,
                         const platform::Environment& env, platform::AppLaunch& launch);

}  // namespace tavro::app
