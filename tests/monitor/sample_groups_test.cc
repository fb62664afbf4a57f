/*
 * Checks the functions that turn raw platform readings into the key groups of one sample. The CPU,
 * disk and battery functions append to an object passed in, while the temperature function returns
 * an object of its own. Results are compared as dumped text, so key order and the difference
 * between 0 and 0.0 count as much as the numbers. A failed or implausible reading yields a fixed
 * fallback group instead of an error.
 */
#include "monitor/sample_groups.h"

#include <gtest/gtest.h>

namespace tavro::monitor {
namespace {

using platform::BatteryStatus;
using platform::DiskUsage;
using platform::MemoryStatus;

constexpr std::uint64_t MIB = 1ull << 20;
constexpr std::uint64_t GIB = 1ull << 30;

TEST(CpuRamGroup, RoundsHalfToEven) {
  struct Case {
    double cpu;
    std::uint64_t used_bytes;
    double load;
    int cpu_pct;
    int used_mb;
    int ram_pct;
  };
  // Exact halves go to the even neighbour: 5 MiB / 2 is 2.5 and gives 2, 7 MiB / 2 is 3.5 and
  // gives 4, just as loads of 84.5 and 85.5 give 84 and 86. 89.49 lies below the half and gives
  // 89.
  const Case cases[] = {
      {2.5, 5 * MIB / 2, 84.5, 2, 2, 84},
      {3.5, 7 * MIB / 2, 85.5, 4, 4, 86},
      {89.49, 3 * MIB, 0.0, 89, 3, 0},
      {100.0, 0, 100.0, 100, 0, 100},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    OrderedJson sample = OrderedJson::object();
    add_cpu_ram_group(sample, c.cpu, MemoryStatus{16 * GIB, c.used_bytes, c.load});
    EXPECT_EQ(sample.dump(), OrderedJson({{"cpu_pct", c.cpu_pct},
                                          {"ram_used_mb", c.used_mb},
                                          {"ram_total_mb", 16384},
                                          {"ram_pct", c.ram_pct}})
                                 .dump())
        << "case " << i;
  }
}

TEST(CpuRamGroup, MemoryFailureZeroesTheWholeGroup) {
  OrderedJson sample = OrderedJson::object();
  // The CPU figure of 55 is good but is dropped too, because the group is either filled as a whole
  // or zeroed as a whole.
  add_cpu_ram_group(sample, 55.0, fail("no meminfo"));
  EXPECT_EQ(sample.dump(), R"({"cpu_pct":0,"ram_used_mb":0,"ram_total_mb":0,"ram_pct":0})");
}

TEST(DiskGroup, UsedShareAndOneDecimalGigabytes) {
  OrderedJson sample = OrderedJson::object();
  // 25.25 GiB used of 100.25 GiB: quarters are exact binary ties, so both go to the even digit.
  add_disk_group(sample, DiskUsage{100 * GIB + GIB / 4, 75 * GIB});
  EXPECT_EQ(sample.dump(), R"({"disk_used_gb":25.2,"disk_total_gb":100.2,"disk_pct":25})");
}

TEST(DiskGroup, FallsBackToZeros) {
  // A failed call, a drive of size zero, whose share would divide by zero, and a drive with more
  // free than total space, whose used part would be below zero.
  const Result<DiskUsage> broken[] = {fail("statvfs failed"), DiskUsage{0, 0}, DiskUsage{10, 20}};
  for (std::size_t i = 0; i < std::size(broken); ++i) {
    OrderedJson sample = OrderedJson::object();
    add_disk_group(sample, broken[i]);
    EXPECT_EQ(sample.dump(), R"({"disk_used_gb":0,"disk_total_gb":0,"disk_pct":0})") << "case " << i;
  }
}

TEST(BatteryGroup, NoBatteryIsOneKey) {
  OrderedJson sample = OrderedJson::object();
  add_battery_group(sample, std::nullopt);
  EXPECT_EQ(sample.dump(), R"({"has_battery":false})");
}

TEST(BatteryGroup, MinutesLeftOnlyWhenDischargingWithAFigure) {
  struct Case {
    bool plugged;
    std::optional<double> seconds;
    bool unlimited;
    int minutes;
  };
  // Minutes are seconds / 60, rounded half to even. External power, no figure, a negative figure
  // or the unlimited flag each force 0, even when 5400 s is on record.
  const Case cases[] = {
      {false, 5400.0, false, 90}, {false, 150.0, false, 2},  // 2.5 min -> 2
      {false, 210.0, false, 4},                              // 3.5 min -> 4
      {true, 5400.0, false, 0},   {false, std::nullopt, false, 0},
      {false, -1.0, false, 0},    {false, 5400.0, true, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    OrderedJson sample = OrderedJson::object();
    // The charge of 42.5 is a tie as well and shows as 42 in each case.
    add_battery_group(sample, BatteryStatus{42.5, c.plugged, c.seconds, c.unlimited});
    const OrderedJson expected = {{"has_battery", true},
                                  {"battery_pct", 42},
                                  {"battery_status", c.plugged ? "Charging" : "Discharging"},
                                  {"battery_charging", c.plugged},
                                  {"battery_remaining_min", c.minutes}};
    EXPECT_EQ(sample.dump(), expected.dump()) << "case " << i;
  }
}

TEST(TemperatureGroup, KeepsOnlyPlausibleReadings) {
  struct Case {
    std::optional<double> raw;
    std::optional<double> shown;
  };
  // Both limits are exclusive and apply to the value rounded to one decimal: 0.04 becomes 0.0 and
  // 119.96 becomes 120.0, so both are dropped, while 0.1 and 119.9 stay. 47.25 is a tie and goes
  // to 47.2.
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {0.0, std::nullopt},    {-5.0, std::nullopt}, {0.04, std::nullopt},
      {120.0, std::nullopt},        {119.96, std::nullopt}, {119.9, 119.9},       {0.1, 0.1},
      {47.25, 47.2},                {85.0, 85.0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const OrderedJson group = temperature_group(cases[i].raw);
    if (!cases[i].shown) {
      EXPECT_EQ(group.dump(), R"({"has_temp":false})") << "case " << i;
      continue;
    }
    const OrderedJson expected = {{"has_temp", true}, {"cpu_temp_c", *cases[i].shown}, {"temp_source", "ACPI thermal zone"}};
    EXPECT_EQ(group.dump(), expected.dump()) << "case " << i;
  }
  // The loop dumps its expected value through the same library, so the exact text is spelled out
  // once: a whole degree keeps its ".0".
  EXPECT_EQ(temperature_group(85.0).dump(), R"({"has_temp":true,"cpu_temp_c":85.0,"temp_source":"ACPI thermal zone"})");
}

}  // namespace
}  // namespace tavro::monitor
