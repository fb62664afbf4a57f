/*
 * Keeps the fallback values for settings in a table fixed at compile time, with a lookup for
 * single keys. get_setting asks for one default when no stored text is found, while
 * get_all_settings copies the whole table before laying the stored rows over it. The array's size
 * is written out, so a new entry needs a higher count too.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "storage/product.h"

namespace tavro::storage {

// Both views only point at their text, so entries must be built from literals or other text that
// outlives the table.
struct SettingDefault {
  std::string_view key;
  std::string_view value;
};

// The value of every key that has no stored row. Switches are the texts "true" and "false".
inline constexpr std::array<SettingDefault, 23> SETTINGS_DEFAULTS{{
    {"language", "en"},
    {"theme", "system"},
    {"tray_on_close", "true"},
    {"show_notifications", "true"},
    {"history_retention_days", "90"},
    {"scan_on_startup", "false"},
    {"health_watch_enabled", "false"},
    {"health_watch_disk_gb", "5"},
    {"health_watch_ram_pct", "92"},
    {"protected_apps_defaults", "true"},
    {"protected_apps_extra", ""},
    {"ai_enabled", "true"},
    {"onboarded_mode", ""},
    {"schedule_enabled", "false"},
    {"schedule_cadence", "weekly"},
    {"schedule_last_run", ""},
    {"schedule_actions", "quick_scan,temp_cleanup"},
    {"profiles_json", ""},
    {"active_profile", ""},
    {"memory_enabled", "true"},
    {"briefing_enabled", "true"},
    {"last_briefing_date", ""},
    {"version", APP_VERSION},
}};

// Matches the key exactly, case included: "history_retention_days" gives "90", and a key outside
// the table gives nullopt.
constexpr std::optional<std::string_view> setting_default(std::string_view key) {
  for (const auto& entry : SETTINGS_DEFAULTS)
    if (entry.key == key) return entry.value;
  return std::nullopt;
}

}  // namespace tavro::storage
