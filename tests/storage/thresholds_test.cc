/*
 * Pins size limits at compile time and monitor defaults at run time, so changing a covered value
 * breaks the build or a test.
 */
#include "storage/thresholds.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace tavro::storage {
namespace {

// Sizes in bytes, written out, so a slip in the unit arithmetic shows.
static_assert(MB == 1048576 && GB == 1073741824);
static_assert(TEMP_SIZE_WARN == 524288000 && TEMP_SIZE_HIGH == 1073741824 && TEMP_SIZE_CRIT == 2147483648);
static_assert(DUPES_SIZE_HIGH == 104857600 && FOLDER_USAGE_MIN == 104857600);
static_assert(OLD_DOWNLOADS_SIZE_MIN == 52428800 && OLD_DOWNLOADS_SIZE_WARN == 1073741824);
// 2147483648 is one more than a 32-bit int holds; decltype keeps const, so the constant's
// declaration must too.
static_assert(std::is_same_v<decltype(TEMP_SIZE_CRIT), const std::int64_t>, "2 GB does not fit an int");

TEST(MonitorDefaults, AreTheAlertLimitsWithDiskAsPercentUsed) {
  // Comparing whole maps also catches an added key.
  EXPECT_EQ(monitor_defaults(),
            (std::map<std::string, int>{{"cpu_pct", 90}, {"ram_pct", 85}, {"disk_pct", 80}, {"battery_pct", 15}}));
}

TEST(MonitorDefaults, EveryCallReturnsAnIndependentMap) {
  auto first = monitor_defaults();
  first["cpu_pct"] = 50;
  first.erase("disk_pct");
  // at() throws on a missing key, whereas operator[] would insert 0.
  EXPECT_EQ(monitor_defaults().at("cpu_pct"), 90);
  EXPECT_EQ(monitor_defaults().at("disk_pct"), 80);
}

}  // namespace
}  // namespace tavro::storage
