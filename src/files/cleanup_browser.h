#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/environment.h"
#include "platform/process_stats.h"

namespace tavro::files {

// One browser of the cache table: where its caches are and the names its processes run under.
struct BrowserCache {
  std::string key;                        // "edge", "chrome", "chromium", "firefox", "brave"
  std::vector<std::string> process_names;  // as the process list shows them (no ".exe")
};

// The browsers in table order.
const std::vector<BrowserCache>& browser_cache_table();
const BrowserCache* find_browser(const std::string& key);
// "Edge", "Chrome", …: the key with its first letter in upper case.
std::string shown_browser_name(const std::string& key);

// Measures and clears the browsers' caches. Linux cache folders: $XDG_CACHE_HOME/<browser>/<profile>
// /{Cache,Code Cache} for the Chromium family (the Default profile and "Profile N"), and the cache2
// folder of every Firefox profile named in ~/.mozilla/firefox/profiles.ini.
class BrowserCaches {
 public:
  BrowserCaches(const platform::Environment& env, const platform::ProcessStats& processes)
      : env_(env), processes_(processes) {}

  std::vector<std::filesystem::path> existing_cache_folders(const BrowserCache& browser) const;
  bool is_running(const BrowserCache& browser) const;
  // {ok, browsers: {key: {size_bytes, size_fmt}}}, browsers with a cache folder only.
  Json scan_browser_cache() const;
  // Empties each folder (the folders stay); the count of entries removed.
  std::int64_t clear(const std::vector<std::filesystem::path>& folders) const;

 private:
  std::filesystem::path cache_home() const;
  const platform::Environment& env_;
  const platform::ProcessStats& processes_;
};

}  // namespace tavro::files
