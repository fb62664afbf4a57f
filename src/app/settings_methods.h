#pragma once

#include <array>
#include <string_view>

#include "app/method_table.h"

namespace tavro::storage {
class Database;
}

namespace tavro::app {

// The settings the page may write; every other key it sends is dropped without a message.
inline constexpr std::array<std::string_view, 17> WRITABLE_SETTINGS = {
    "theme",           "language",           "ai_enabled",           "tray_on_close",
    "onboarded_mode",  "scan_on_startup",    "schedule_actions",     "schedule_cadence",
    "schedule_enabled", "schedule_last_run", "show_notifications",   "health_watch_disk_gb",
    "health_watch_enabled", "health_watch_ram_pct", "protected_apps_extra", "history_retention_days",
    "protected_apps_defaults"};

// get_settings and save_settings; take_startup_notice, which hands the start-up's notice (null
// when there is none) to the first page that asks, and null to every later call.
void add_settings_methods(MethodTable& methods, storage::Database& db, std::optional<Json> startup_notice = {});

}  // namespace tavro::app
