#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tavro::storage {

// Shared limits, so that every reader of the machine's state judges a reading the same way.
// Sizes are bytes; which comparison applies (below, above, at least) is up to each user.
inline constexpr std::int64_t MB = 1048576;
inline constexpr std::int64_t GB = 1073741824;

inline constexpr int DISK_PCT_WARN = 20;
inline constexpr int DISK_PCT_CRIT = 10;
inline constexpr std::int64_t TEMP_SIZE_WARN = 500 * MB;
inline constexpr std::int64_t TEMP_SIZE_HIGH = 1 * GB;
inline constexpr std::int64_t TEMP_SIZE_CRIT = 2 * GB;
inline constexpr std::int64_t DUPES_SIZE_HIGH = 100 * MB;
inline constexpr int STARTUP_COUNT_WARN = 5;
inline constexpr int STARTUP_COUNT_CRIT = 8;
inline constexpr int PROCESS_RAM_HIGH_MB = 1500;
inline constexpr int PROCESS_RAM_CRIT_MB = 2000;
inline constexpr int CPU_PCT_WARN = 90;
inline constexpr int CPU_PCT_CRIT = 95;
inline constexpr int RAM_PCT_WARN = 85;
inline constexpr int RAM_PCT_CRIT = 90;
inline constexpr int BATTERY_PCT_LOW = 15;
inline constexpr int CPU_TEMP_WARN = 85;
inline constexpr int CPU_TEMP_CRIT = 95;
inline constexpr int OLD_DOWNLOADS_DAYS = 180;
inline constexpr std::int64_t OLD_DOWNLOADS_SIZE_MIN = 50 * MB;
inline constexpr std::int64_t OLD_DOWNLOADS_SIZE_WARN = 1 * GB;
inline constexpr int LARGE_FILE_MIN_MB = 200;
inline constexpr int LARGE_FILE_TOP_N = 10;
inline constexpr int EMPTY_FOLDER_COUNT_MIN = 5;
inline constexpr std::int64_t FOLDER_USAGE_MIN = 100 * MB;

// The alert limits the live monitor starts with: cpu_pct, ram_pct, disk_pct (percent of the
// drive used, hence 100 - DISK_PCT_WARN) and battery_pct. Each call returns a new map that the
// caller may change.
std::map<std::string, int> monitor_defaults();

}  // namespace tavro::storage
