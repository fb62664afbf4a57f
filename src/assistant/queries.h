#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/query_guard.h"
#include "assistant/query_tables.h"
#include "base/json.h"
#include "base/task_group.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/network_info.h"
#include "platform/system_facts.h"
#include "platform/system_probe.h"
#include "scan/protected_roots.h"

namespace tavro::assistant {

// The platform services the queries read from.
struct QueryServices {
  const platform::Environment& env;
  const platform::KnownFolders& folders;
  const platform::Clock& clock;
  const platform::SystemProbe& probe;
  const platform::NetworkInfo& network;
  const platform::SystemFactsSource& facts;
};

struct QueryLimits {
  std::chrono::milliseconds walk = TIMEOUT_SEC;
  std::chrono::milliseconds long_walk = LONG_TIMEOUT_SEC;
  std::function<void(const std::filesystem::path&)> on_folder_for_testing;
};

// Read-only answers to the assistant's questions about the machine. Nothing here writes,
// deletes, ends a process or sends anything; walks stay in the user's folders, skip hidden and
// protected ones, and end at their time limit. Every result is a JSON object; failures are an
// object with the single key "error". Safe to call from several threads at once.
class SystemQueries {
 public:
  SystemQueries(QueryServices services, const scan::ProtectedRoots& roots, QueryLimits limits = {});

  Json search_files(std::string_view query, const std::optional<std::string>& folder = std::nullopt) const;
  Json list_directory(const std::optional<std::string>& path = std::nullopt) const;
  Json get_running_processes(std::string_view filter_name = "") const;
  Json get_network_info() const;
  Json get_system_info() const;
  Json get_recent_files(const std::optional<std::string>& folder = std::nullopt, int days = 7) const;
  Json get_large_files(int min_size_mb = 10, int limit = 25) const;
  Json get_old_files(int days = 180, int limit = 25) const;
  Json get_browser_cache_sizes() const;
  Json get_network_connections() const;
  Json get_sensitive_files() const;
  Json get_env_info() const;

  bool is_protected(const std::filesystem::path& path) const { return guard_.is_protected(path); }
  // The home folder plus the OneDrive folder when that is set, is a folder and differs.
  std::vector<std::filesystem::path> home_roots() const;

 private:
  std::filesystem::path home() const;
  std::filesystem::path under_home(const std::string& text) const;

  QueryServices services_;
  QueryGuard guard_;
  QueryLimits limits_;
  mutable TaskGroup walks_;  // last, so that a straggling walk ends before the rest goes
};

// The metadata record of a path: path, name, kind, size_kb, mtime.
Json file_meta(const std::filesystem::path& path);
// Seconds since the epoch of the last modification; 0 when it cannot be read.
double mtime_seconds(const std::filesystem::path& path);

}  // namespace tavro::assistant
