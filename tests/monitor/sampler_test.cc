/*
 * Tests the sampler that reads the fakes and builds two kinds of answer: the flat sample of
 * collect_metrics and the per-core report of cpu_core_snapshot. Both draw on CPU load that the
 * sampler keeps between calls, and temperature, frequencies and counters are remembered as well,
 * each under its own rule. Many tests therefore call the same sampler repeatedly and move the fake
 * clock to just before and exactly at a limit. Read counters in the fake source show whether a
 * value came from memory or from a new reading.
 */
#include "monitor/sampler.h"

#include <gtest/gtest.h>

#include "fakes/fake_metrics_source.h"
#include "fakes/fake_platform.h"

namespace tavro::monitor {
namespace {

using namespace std::chrono_literals;
using platform::BatteryStatus;
using platform::CpuFrequency;
using platform::SystemCounters;

struct SamplerTest : ::testing::Test {
  fakes::FakeMetricsSource source;
  fakes::FakeDriveProbe probe;
  fakes::FakeClock clock;
  std::vector<std::chrono::milliseconds> waits;
  std::function<void()> during_wait = [] {};

  Sampler make() {
    // Stands in for a real pause: it notes the length, lets the test change the readings and then
    // moves the clock. The change thus falls inside the measured span, as it would on a live
    // machine. The function uses this fixture's members, so a sampler must not outlive the
    // fixture; the tests keep theirs as locals.
    return Sampler(source, probe, clock, [this](std::chrono::milliseconds d) {
      waits.push_back(d);
      during_wait();
      clock.advance(d);
    });
  }
};

TEST_F(SamplerTest, SampleHasEveryGroupInOrder) {
  source.core_load = {25.0, 75.0};
  source.battery = BatteryStatus{80.0, false, 3600.0, false};
  source.temperature = 61.04;
  Sampler sampler = make();
  // The total is the mean of the cores, (25 + 75) / 2 = 50. 3600 s of battery give 60 minutes, and
  // 61.04 degrees round to 61.0.
  EXPECT_EQ(sampler.collect_metrics().dump(),
            R"({"ts":"09:26:53","cpu_pct":50,"ram_used_mb":8192,"ram_total_mb":16384,"ram_pct":50,)"
            R"("disk_used_gb":300.0,"disk_total_gb":500.0,"disk_pct":60,"has_battery":true,"battery_pct":80,)"
            R"("battery_status":"Discharging","battery_charging":false,"battery_remaining_min":60,)"
            R"("has_temp":true,"cpu_temp_c":61.0,"temp_source":"ACPI thermal zone"})");
}

TEST_F(SamplerTest, BareMachineFallsBackPerGroup) {
  source.memory = fail("no meminfo");
  probe.disk = fail("no drive");
  Sampler sampler = make();
  EXPECT_EQ(sampler.collect_metrics().dump(),
            R"({"ts":"09:26:53","cpu_pct":0,"ram_used_mb":0,"ram_total_mb":0,"ram_pct":0,)"
            R"("disk_used_gb":0,"disk_total_gb":0,"disk_pct":0,"has_battery":false,"has_temp":false})");
}

TEST_F(SamplerTest, AThrowingReadingCostsOnlyItsOwnGroup) {
  // An exception ends in the same fallback as a failed result, and the groups after it are still
  // read: disk and temperature are intact.
  source.memory_throws = true;
  source.battery_throws = true;
  source.temperature = 50.0;
  Sampler sampler = make();
  EXPECT_EQ(sampler.collect_metrics().dump(),
            R"({"ts":"09:26:53","cpu_pct":0,"ram_used_mb":0,"ram_total_mb":0,"ram_pct":0,)"
            R"("disk_used_gb":300.0,"disk_total_gb":500.0,"disk_pct":60,"has_battery":false,)"
            R"("has_temp":true,"cpu_temp_c":50.0,"temp_source":"ACPI thermal zone"})");
}

TEST_F(SamplerTest, TemperatureIsReadOncePerThirtySecondsWhateverTheOutcome) {
  Sampler sampler = make();
  EXPECT_FALSE(sampler.collect_metrics()["has_temp"]);
  source.temperature = 70.0;
  // One millisecond short of 30 s the old outcome still holds, although a reading of 70 is now
  // available. The next millisecond completes the 30 s and brings the second read.
  clock.advance(29999ms);
  EXPECT_FALSE(sampler.collect_metrics()["has_temp"]);  // the failure is remembered
  EXPECT_EQ(source.temp_reads, 1);
  clock.advance(1ms);
  EXPECT_EQ(sampler.collect_metrics()["cpu_temp_c"], 70.0);
  source.temperature = 99.0;
  clock.advance(10s);
  EXPECT_EQ(sampler.collect_metrics()["cpu_temp_c"], 70.0);
  EXPECT_EQ(source.temp_reads, 2);
}

TEST_F(SamplerTest, SnapshotShapeAndFirstCallRates) {
  source.core_load = {20.0, 40.0};
  source.physical = std::nullopt;
  source.freqs = std::vector<CpuFrequency>{{2400.4, 800.0, 3600.5}, {2400.5, 800.0, 3600.0}};
  Sampler sampler = make();
  // The deviation divides by the number of cores: 20 and 40 each lie 10 from the mean of 30, which
  // gives 10.0. Frequencies round half to even, so 2400.5 gives 2400 and 3600.5 gives 3600. Rates
  // need two readings of the counters, so the first call reports 0.
  EXPECT_EQ(sampler.cpu_core_snapshot().dump(),
            R"({"ok":true,"per_core_pct":[20,40],"cores_physical":2,"cores_logical":2,"avg_pct":30,)"
            R"("max_core_pct":40,"min_core_pct":20,"imbalance_stddev":10.0,"freqs":[)"
            R"({"current_mhz":2400,"min_mhz":800,"max_mhz":3600},{"current_mhz":2400,"min_mhz":800,"max_mhz":3600}],)"
            R"("ctx_switches_per_sec":0,"interrupts_per_sec":0,"hints":[]})");
  EXPECT_TRUE(waits.empty());  // a usable shared reading needs no waiting
}

TEST_F(SamplerTest, SecondSnapshotGivesRatesOverTheGap) {
  Sampler sampler = make();
  (void)sampler.cpu_core_snapshot();
  // The part after each plus sign is the growth since the first call: 120000 / 2 s = 60000
  // switches and 3000 / 2 s = 1500 interrupts per second.
  source.counters = SystemCounters{1000 + 120000, 500 + 3000};
  clock.advance(2s);
  const OrderedJson second = sampler.cpu_core_snapshot();
  EXPECT_EQ(second["ctx_switches_per_sec"], 60000);
  EXPECT_EQ(second["interrupts_per_sec"], 1500);
  ASSERT_EQ(second["hints"].size(), 1u);
  // Only the first 38 characters are compared, which covers the wording and the thousands
  // separator but not the rest of the hint.
  EXPECT_EQ(second["hints"][0]["en"].get<std::string>().substr(0, 38), "Very high context-switch rate (60,000/");
  // A failed read of the counters gives 0 and keeps the previous reading for the next call.
  source.counters = fail("no /proc/stat");
  clock.advance(1s);
  EXPECT_EQ(sampler.cpu_core_snapshot()["ctx_switches_per_sec"], 0);
  // The last good reading is 2 s old by now, so the 30000 new switches give 15000. Had the failed
  // call moved the start of the span, the result would be 30000.
  source.counters = SystemCounters{1000 + 120000 + 30000, 3500};
  clock.advance(1s);
  EXPECT_EQ(sampler.cpu_core_snapshot()["ctx_switches_per_sec"], 15000);
}

TEST_F(SamplerTest, IdleSharedReadingIsReplacedByAShortMeasurement) {
  // All cores at zero count as no usable reading, so the snapshot waits 100 ms and measures again.
  // The hook raises the load during that wait.
  source.core_load = {0.0, 0.0};
  during_wait = [this] { source.core_load = {60.0, 80.0}; };
  Sampler sampler = make();
  const OrderedJson snapshot = sampler.cpu_core_snapshot();
  EXPECT_EQ(snapshot["per_core_pct"].dump(), "[60,80]");
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{100ms}));
  // The measurement became the shared reading, with the mean as its total.
  EXPECT_EQ(sampler.collect_metrics()["cpu_pct"], 70);
}

TEST_F(SamplerTest, FailedMeasurementKeepsTheOldList) {
  source.core_load = {0.0, 0.0};
  // The failure starts inside the wait, so the first reading works and only the new measurement
  // fails. The snapshot then answers with the zeros it already had.
  during_wait = [this] { source.cpu_fails = true; };
  Sampler sampler = make();
  const OrderedJson snapshot = sampler.cpu_core_snapshot();
  EXPECT_EQ(snapshot["per_core_pct"].dump(), "[0,0]");
  EXPECT_EQ(snapshot["cores_logical"], 2);
}

TEST_F(SamplerTest, CountsFallBackToTheList) {
  source.core_load = {10.0, 20.0, 30.0};
  // With neither count available, the length of the per-core list serves for both.
  source.logical = std::nullopt;
  source.physical = std::nullopt;
  Sampler sampler = make();
  const OrderedJson snapshot = sampler.cpu_core_snapshot();
  EXPECT_EQ(snapshot["cores_logical"], 3);
  EXPECT_EQ(snapshot["cores_physical"], 3);
}

TEST_F(SamplerTest, FrequenciesAreCachedAndFallBackToTheOverallFigure) {
  source.freq = CpuFrequency{1800.0, 0.0, 0.0};
  source.logical = 3;
  Sampler sampler = make();
  // No per-processor list: the overall figure once per logical processor.
  EXPECT_EQ(sampler.cpu_core_snapshot()["freqs"].size(), 3u);
  EXPECT_EQ(sampler.cpu_core_snapshot()["freqs"][2]["current_mhz"], 1800);
  EXPECT_EQ(source.freq_reads, 1);
  // The new list must stay unseen until the cached one is 2500 ms old. Once read, it is reported
  // as it is: one entry, although three logical processors are set.
  source.freqs = std::vector<CpuFrequency>{{900.0, 0.0, 1000.0}};
  clock.advance(2499ms);
  EXPECT_EQ(sampler.cpu_core_snapshot()["freqs"].size(), 3u);
  clock.advance(1ms);
  EXPECT_EQ(sampler.cpu_core_snapshot()["freqs"].dump(), R"([{"current_mhz":900,"min_mhz":0,"max_mhz":1000}])");
  EXPECT_EQ(source.freq_reads, 2);
  // Nothing at all: an empty list, which is not reused.
  source.freqs = fail("no cpufreq");
  source.freq = fail("no cpuinfo");
  clock.advance(3s);
  EXPECT_EQ(sampler.cpu_core_snapshot()["freqs"].dump(), "[]");
  EXPECT_EQ(sampler.cpu_core_snapshot()["freqs"].dump(), "[]");
  // Two earlier reads plus one for each of the last two calls. An empty result is tried again at
  // once, without waiting for the cache to expire.
  EXPECT_EQ(source.freq_reads, 4);
}

TEST_F(SamplerTest, UnexpectedFailureBecomesAnAnswer) {
  source.counters_throw = true;
  Sampler sampler = make();
  // The text of the exception is passed on as the error, and no partly built snapshot is returned
  // with it.
  EXPECT_EQ(sampler.cpu_core_snapshot().dump(), R"({"ok":false,"error":"counter device gone"})");
}

TEST_F(SamplerTest, DiskAlertNamesThePlatformsDrive) {
  probe.drive = "C:\\";
  probe.disk = platform::DiskUsage{100, 5};
  Sampler sampler = make();
  const OrderedJson alerts = sampler.check_alerts(sampler.collect_metrics());
  ASSERT_EQ(alerts.size(), 1u);
  // 5 free of 100 leave 95 used. The closing backslash of the drive is left out of the message.
  EXPECT_EQ(alerts[0]["en"], "Disk C: is 95% full");
}

}  // namespace
}  // namespace tavro::monitor
