/*
 * Checks the system metrics in two layers. The MetricsParse tests give text straight to the
 * parsers, including damaged text that must yield no value instead of a wrong one. The
 * LinuxMetricsSource tests write the same kinds of files below a temporary root, so that the
 * choice of files, the fallbacks between them and the conversion of units are covered too. The
 * last test reads the real machine and therefore checks little more than that answers come.
 */
#include "platform/linux/metrics_source_linux.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/temp_dir.h"
#include "platform/linux/metrics_parse.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

// The guest column holds 7 in two rows so that adding it by mistake shows: the total would be 1007
// instead of 1000.
constexpr const char* STAT =
    "cpu  100 20 30 800 50 0 0 0 7 0\n"
    "cpu0 60 10 10 400 20 0 0 0 7 0\n"
    "cpu1 40 10 20 400 30 0 0 0 0 0\n"
    "intr 123456 10 20 30\n"
    "ctxt 987654\n"
    "btime 1700000000\n";

// Lists three processors where STAT has two, so a test can tell which of the two files an answer
// came from. Processors 0 and 1 share a core, which leaves two physical cores.
constexpr const char* CPUINFO =
    "processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\ncpu MHz\t\t: 2400.125\n\n"
    "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 0\ncpu MHz\t\t: 1800.000\n\n"
    "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 1\ncpu MHz\t\t: 2000.000\n\n";

TEST(MetricsParse, ProcStat) {
  const auto times = metrics::cpu_times_from_stat(STAT);
  ASSERT_TRUE(times);
  // user..steal only: guest time is already part of user time.
  EXPECT_EQ(times->total.total, 1000u);
  // Idle time includes the wait for input and output: 800 + 50 = 850, and for cpu1 400 + 30 = 430.
  EXPECT_EQ(times->total.idle, 850u);
  ASSERT_EQ(times->per_core.size(), 2u);
  EXPECT_EQ(times->per_core[1].total, 500u);
  EXPECT_EQ(times->per_core[1].idle, 430u);
  const auto counters = metrics::counters_from_stat(STAT);
  ASSERT_TRUE(counters);
  EXPECT_EQ(counters->context_switches, 987654u);
  EXPECT_EQ(counters->interrupts, 123456u);
  EXPECT_EQ(metrics::logical_cores_from_stat(STAT), 2);

  // In order: no text, no line for all processors together, a field that is no number, and too few
  // fields.
  const char* broken[] = {"", "cpu0 1 2 3 4 5\n", "cpu  1 2 x 4 5\n", "cpu 1 2 3\n"};
  for (const char* text : broken) EXPECT_FALSE(metrics::cpu_times_from_stat(text)) << text;
  // One counter without the other gives no result at all, not a half-filled one.
  EXPECT_FALSE(metrics::counters_from_stat("ctxt 5\n"));
}

TEST(MetricsParse, MemInfo) {
  const auto status = metrics::memory_from_meminfo(
      "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n");
  ASSERT_TRUE(status);
  // The file's kB are units of 1024 bytes. Used memory is the total less MemAvailable, 16000000 -
  // 4000000 = 12000000 kB or 75 %. Taking MemFree instead would give 93.75 %.
  EXPECT_EQ(status->total_bytes, 16000000ull * 1024);
  EXPECT_EQ(status->used_bytes, 12000000ull * 1024);
  EXPECT_DOUBLE_EQ(status->load_pct, 75.0);
  // Each text lacks a value or makes no sense: no available memory, no total, a total of 0 that
  // would be divided by, and more memory available than there is.
  const char* broken[] = {"MemTotal: 100 kB\n", "MemAvailable: 5 kB\n", "MemTotal: 0 kB\nMemAvailable: 0 kB\n",
                          "MemTotal: 10 kB\nMemAvailable: 20 kB\n"};
  for (const char* text : broken) EXPECT_FALSE(metrics::memory_from_meminfo(text)) << text;
}

TEST(MetricsParse, CpuInfo) {
  EXPECT_EQ(metrics::mhz_from_cpuinfo(CPUINFO), (std::vector<double>{2400.125, 1800.0, 2000.0}));
  EXPECT_EQ(metrics::physical_cores_from_cpuinfo(CPUINFO), 2);
  // Without core ids the number of cores is unknown, which is not the same as 0.
  EXPECT_EQ(metrics::physical_cores_from_cpuinfo("processor : 0\nmodel name : ARM\n"), std::nullopt);
}

// A machine laid out as files below a temporary root.
struct Tree {
  fakes::TempDir dir;
  // The path must not begin with a slash: joining an absolute path drops the temporary root, and
  // the write would go to the real system.
  void put(const std::string& relative, const std::string& text) const {
    const fs::path path = dir.path() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
};

TEST(LinuxMetricsSource, BareMachineHasNoBatteryThermalZoneOrCpufreq) {
  Tree tree;
  tree.put("proc/stat", STAT);
  tree.put("proc/meminfo", "MemTotal: 2048 kB\nMemAvailable: 512 kB\n");
  tree.put("proc/cpuinfo", CPUINFO);
  // The processor's folder exists but has neither cpufreq nor topology files, so the readings must
  // fall back to proc/cpuinfo.
  tree.put("sys/devices/system/cpu/cpu0/uevent", "");
  const LinuxMetricsSource source(tree.dir.path());
  EXPECT_EQ(source.read_battery(), std::nullopt);
  EXPECT_EQ(source.read_temperature(), std::nullopt);
  EXPECT_EQ(source.logical_cores(), 2);
  EXPECT_EQ(source.physical_cores(), 2);  // from /proc/cpuinfo, no topology files
  const auto freqs = source.read_cpu_frequencies();
  ASSERT_TRUE(freqs);
  ASSERT_EQ(freqs->size(), 3u);
  EXPECT_DOUBLE_EQ((*freqs)[0].current_mhz, 2400.125);
  // cpuinfo gives only the current speed; an unknown maximum is reported as 0.
  EXPECT_DOUBLE_EQ((*freqs)[0].max_mhz, 0.0);
  const auto overall = source.read_cpu_frequency();
  ASSERT_TRUE(overall);
  // The mean of the three processors: (2400.125 + 1800 + 2000) / 3 = 2066.708.
  EXPECT_NEAR(overall->current_mhz, 2066.708, 0.001);
  const auto memory = source.read_memory();
  ASSERT_TRUE(memory);
  EXPECT_DOUBLE_EQ(memory->load_pct, 75.0);
  ASSERT_TRUE(source.read_system_counters());
}

TEST(LinuxMetricsSource, EmptyRootFailsEveryReadingQuietly) {
  fakes::TempDir empty;
  const LinuxMetricsSource source(empty.path());
  EXPECT_FALSE(source.read_cpu_times());
  EXPECT_FALSE(source.read_memory());
  EXPECT_FALSE(source.read_cpu_frequencies());
  EXPECT_FALSE(source.read_cpu_frequency());
  EXPECT_FALSE(source.read_system_counters());
  EXPECT_EQ(source.logical_cores(), std::nullopt);
  EXPECT_EQ(source.physical_cores(), std::nullopt);
  EXPECT_EQ(source.read_battery(), std::nullopt);
}

// A laptop running on its battery, with 12 logical processors, two temperature zones and a mouse
// that reports a battery too. Twelve processors are enough for numeric order and text order to
// differ.
struct LaptopTree : Tree {
  LaptopTree() {
    for (int cpu = 0; cpu < 12; ++cpu) {
      const std::string base = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/";
      // These files hold kHz while the results are in MHz: cpu2 gets 1000000 + 2 * 100000 =
      // 1200000, read as 1200.
      put(base + "cpufreq/scaling_cur_freq", std::to_string(1000000 + cpu * 100000) + "\n");
      put(base + "cpufreq/cpuinfo_min_freq", "400000\n");
      put(base + "cpufreq/cpuinfo_max_freq", "4000000\n");
      put(base + "topology/core_id", std::to_string(cpu / 2) + "\n");  // two threads per core
      put(base + "topology/physical_package_id", "0\n");
    }
    put("sys/devices/system/cpu/cpufreq/policy0/scaling_cur_freq", "1\n");  // not a processor
    // The higher zone is written first and has another value, so neither the order of creation nor
    // the hottest zone gives the expected answer. The files hold thousandths of a degree: 47500 is
    // 47.5.
    put("sys/class/thermal/thermal_zone1/temp", "99000\n");
    put("sys/class/thermal/thermal_zone0/temp", "47500\n");
    put("sys/class/power_supply/AC/type", "Mains\n");
    put("sys/class/power_supply/AC/online", "0\n");
    put("sys/class/power_supply/hid-mouse/type", "Battery\n");
    // The scope Device marks a battery that powers an accessory and not the machine. If it were
    // taken, the charge would read 5 instead of 64.
    put("sys/class/power_supply/hid-mouse/scope", "Device\n");
    put("sys/class/power_supply/hid-mouse/capacity", "5\n");
    put("sys/class/power_supply/BAT0/type", "Battery\n");
    put("sys/class/power_supply/BAT0/status", "Discharging\n");
    put("sys/class/power_supply/BAT0/capacity", "64\n");
    put("sys/class/power_supply/BAT0/energy_now", "30000000\n");
    put("sys/class/power_supply/BAT0/power_now", "12000000\n");
  }
};

TEST(LinuxMetricsSource, LaptopWithSensors) {
  LaptopTree tree;
  const LinuxMetricsSource source(tree.dir.path());
  EXPECT_EQ(source.read_temperature(), 47.5);  // the first zone by number
  // Core ids are cpu / 2, so 12 processors share the ids 0 to 5 in one package.
  EXPECT_EQ(source.physical_cores(), 6);
  const auto freqs = source.read_cpu_frequencies();
  ASSERT_TRUE(freqs);
  ASSERT_EQ(freqs->size(), 12u);
  // In processor order: cpu2 comes before cpu10 although "cpu10" sorts first as text.
  EXPECT_DOUBLE_EQ((*freqs)[2].current_mhz, 1200.0);
  EXPECT_DOUBLE_EQ((*freqs)[11].current_mhz, 2100.0);
  EXPECT_DOUBLE_EQ((*freqs)[2].min_mhz, 400.0);
  EXPECT_DOUBLE_EQ((*freqs)[2].max_mhz, 4000.0);

  const auto battery = source.read_battery();
  ASSERT_TRUE(battery);
  EXPECT_DOUBLE_EQ(battery->percent, 64.0);
  EXPECT_FALSE(battery->power_plugged);
  ASSERT_TRUE(battery->seconds_left);
  // 30000000 / 12000000 = 2.5 hours, which is 9000 seconds.
  EXPECT_DOUBLE_EQ(*battery->seconds_left, 9000.0);  // 30 Wh at 12 W
}

TEST(LinuxMetricsSource, BatteryPowerAndTimeLeft) {
  struct Case {
    const char* mains_online;  // nullptr: no mains supply
    const char* status;
    bool plugged;
    std::optional<double> seconds_left;
  };
  // A mains supply settles whether the machine is plugged in. Without one the battery's status has
  // to: Charging and Full mean plugged in, Discharging does not. Time left is given only on
  // battery power.
  const Case cases[] = {
      {"1", "Charging", true, std::nullopt},
      {"0", "Discharging", false, 7200.0},
      {nullptr, "Charging", true, std::nullopt},
      {nullptr, "Full", true, std::nullopt},
      {nullptr, "Discharging", false, 7200.0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A new tree for each case, since a mains folder left from an earlier one would change the
    // cases without a mains supply.
    Tree tree;
    if (cases[i].mains_online) {
      tree.put("sys/class/power_supply/ACAD/type", "Mains\n");
      tree.put("sys/class/power_supply/ACAD/online", cases[i].mains_online);
    }
    tree.put("sys/class/power_supply/BAT1/type", "Battery\n");
    tree.put("sys/class/power_supply/BAT1/status", cases[i].status);
    // This battery reports charge and current instead of energy and power. The ratio 2000000 /
    // 4000000 gives 50 %, and 2000000 / 1000000 is 2 hours, or 7200 seconds.
    tree.put("sys/class/power_supply/BAT1/charge_now", "2000000\n");
    tree.put("sys/class/power_supply/BAT1/charge_full", "4000000\n");
    tree.put("sys/class/power_supply/BAT1/current_now", "1000000\n");
    const auto battery = LinuxMetricsSource(tree.dir.path()).read_battery();
    ASSERT_TRUE(battery) << "case " << i;
    EXPECT_DOUBLE_EQ(battery->percent, 50.0) << "case " << i;  // no capacity file: charge ratio
    EXPECT_EQ(battery->power_plugged, cases[i].plugged) << "case " << i;
    EXPECT_EQ(battery->time_unlimited, cases[i].plugged) << "case " << i;
    EXPECT_EQ(battery->seconds_left, cases[i].seconds_left) << "case " << i;
  }
}

TEST(LinuxMetricsSource, ThisMachineAnswers) {
  // With no root given, the source reads the running system. Only readings a Linux system can be
  // expected to have are asserted.
  const LinuxMetricsSource source;
  ASSERT_TRUE(source.read_cpu_times());
  const auto memory = source.read_memory();
  ASSERT_TRUE(memory);
  EXPECT_GT(memory->total_bytes, 0u);
  EXPECT_GE(source.logical_cores().value_or(0), 1);
  (void)source.read_battery();  // may be absent; must not fail loudly
  (void)source.read_temperature();
}

}  // namespace
}  // namespace tavro::platform
