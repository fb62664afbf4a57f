#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/file_ownership.h"
#include "platform/inventory.h"
#include "platform/inventory_power.h"
#include "platform/known_folders.h"
#include "platform/system_probe.h"
#include "scan/protected_roots.h"

namespace tavro::diagnostics {

// What the checks read. Every reading is local and read-only.
struct SuggestionSources {
  const platform::SystemProbe& probe;
  const platform::InventorySource& inventory;
  platform::PowerSource& power;
  const platform::Autostart& autostart;
  const platform::FileOwnership& ownership;
  const platform::KnownFolders& folders;
  const platform::Clock& clock;
  const scan::ProtectedRoots& protected_roots;
  std::filesystem::path home;
  std::string drive_label = "/";
};

// Folder names never entered (exact, case-sensitive).
extern const std::vector<std::string> SUGGESTION_SKIP;

// One suggestion record, or nothing.
using Suggestion = std::optional<Json>;

Suggestion check_storage(const SuggestionSources& s);
Suggestion check_disk_health(const SuggestionSources& s);
Suggestion check_battery_health(const SuggestionSources& s);
Suggestion check_temp_cache(const SuggestionSources& s);
Suggestion check_empty_folders(const SuggestionSources& s);
Suggestion check_large_files(const SuggestionSources& s);
Suggestion check_old_downloads(const SuggestionSources& s);
Suggestion check_startup_apps(const SuggestionSources& s);
Suggestion check_folder_usage(const SuggestionSources& s);

// Every check in its fixed order, then a stable sort by severity. A failing check adds nothing.
Json run_all_checks(const SuggestionSources& s);
// "critical" 0, "error" 1, "warning" 2, "info" (or none) 3, anything else 9.
int severity_rank(const Json& record);

// The prompt of the model summary; absent for an empty list (no request is made then).
std::optional<std::string> summary_prompt(const Json& suggestions, const std::string& lang);

// Builds a record with the keys in the page's order.
Json suggestion_record(const std::string& id, const std::string& category, const std::string& severity,
                       const std::string& en, const std::string& ja, const std::string& detail_en,
                       const std::string& detail_ja, const Json& action, const std::optional<Json>& items,
                       const Json& metric);

}  // namespace tavro::diagnostics
