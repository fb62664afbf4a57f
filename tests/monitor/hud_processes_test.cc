#include "monitor/hud_processes.h"

#include <gtest/gtest.h>

#include "fakes/fake_metrics_source.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_stats.h"
#include "monitor/hud_api.h"

namespace tavro::monitor {
namespace {

using namespace std::chrono_literals;
using platform::ProcessSample;

ProcessSample proc(int pid, std::string name, double cpu_seconds, std::int64_t rss = 0, std::uint64_t start = 1) {
  return ProcessSample{pid, std::move(name), start, cpu_seconds, rss};
}

TEST(HudProcessName, CutsCharactersNotBytes) {
  struct Case {
    std::string raw;
    std::string name;
  };
  const Case cases[] = {
      {"", "unknown"},
      {"firefox-esr", "firefox-esr"},
      {"abcdefghijklmnopqrstuv", "abcdefghijklmnopqrstuv"},              // exactly 22
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuv"},
      // 25 Japanese characters, three bytes each: the cut keeps 22 whole characters.
      {"日本語のとても長いプロセス名前がここにありますよね", "日本語のとても長いプロセス名前がここにありま"},
      {"写真ビューア", "写真ビューア"},
      {"mixé日本-0123456789abcdefghij", "mixé日本-0123456789abcde"},
      {"bad\xff" "byte", "bad\xEF\xBF\xBD" "byte"},  // invalid UTF-8 becomes U+FFFD
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(hud_process_name(cases[i].raw), cases[i].name) << "case " << i;
  }
}

TEST(HudTopProcesses, BusiestFirstWithoutIdleOnesAtMostFour) {
  const std::vector<ProcessSample> samples = {
      proc(1, "init", 0, 12'000'000),  proc(2, "editor", 0, 250'040'000), proc(3, "build", 0, 1'999'950'000),
      proc(4, "shell", 0, 5'000'000),  proc(5, "player", 0, 80'000'000),  proc(6, "daemon", 0),
      proc(7, "indexer", 0, 1'000'000), proc(8, "tiny", 0, 1'000'000)};
  // Equal shares keep the listing order; 0.04 rounds to 0 and is left out like 0.
  const std::vector<double> shares = {0.0, 12.5, 140.26, 12.5, 12.5, 30.0, 0.04, -1.0};
  const Json top = top_processes(samples, shares);
  const Json expected = Json::parse(R"([
      {"name": "build", "cpu": 140.3, "mem_mb": 2000.0},
      {"name": "daemon", "cpu": 30.0, "mem_mb": 0.0},
      {"name": "editor", "cpu": 12.5, "mem_mb": 250.0},
      {"name": "shell", "cpu": 12.5, "mem_mb": 5.0}])");
  EXPECT_EQ(top, expected);
  EXPECT_EQ(top_processes(samples, std::vector<double>(samples.size(), 0.0)), Json::array());
}

TEST(HudTopProcesses, MissingMemoryCountsAsZero) {
  ProcessSample p = proc(9, "", 1.0);
  p.resident_bytes.reset();
  EXPECT_EQ(top_processes({p}, {3.0}), Json::parse(R"([{"name": "unknown", "cpu": 3.0, "mem_mb": 0.0}])"));
}

TEST(HudProcessCpu, ShareBetweenPolls) {
  ProcessCpuTracker tracker;
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  // First sight: no baseline for anybody.
  EXPECT_EQ(tracker.measure({proc(10, "a", 10.0), proc(20, "b", 5.0)}, t0), (std::vector<double>{0.0, 0.0}));

  // 2 s later: a used 1 s (50% of one processor), b used 5 s on several threads (250%), c is new.
  EXPECT_EQ(tracker.measure({proc(10, "a", 11.0), proc(20, "b", 10.0), proc(30, "c", 100.0)}, t0 + 2s),
            (std::vector<double>{50.0, 250.0, 0.0}));

  // b is gone and its pid comes back as another process (new start): measured from now on.
  // a's time is refused this once; c used 0.5 s of 1 s.
  ProcessSample a = proc(10, "a", 0.0);
  a.cpu_seconds.reset();
  EXPECT_EQ(tracker.measure({a, proc(20, "b2", 0.25, 0, 2), proc(30, "c", 100.5)}, t0 + 3s),
            (std::vector<double>{0.0, 0.0, 50.0}));

  // a starts over from the poll that saw it again; b2 has its own baseline now.
  EXPECT_EQ(tracker.measure({proc(10, "a", 12.0), proc(20, "b2", 0.75, 0, 2)}, t0 + 4s),
            (std::vector<double>{0.0, 50.0}));
  // A process that vanished for a poll is new when it is seen again.
  EXPECT_EQ(tracker.measure({proc(30, "c", 101.0)}, t0 + 5s), (std::vector<double>{0.0}));
  // No time passed, or the counter went back: 0.
  EXPECT_EQ(tracker.measure({proc(30, "c", 102.0)}, t0 + 5s), (std::vector<double>{0.0}));
  EXPECT_EQ(tracker.measure({proc(30, "c", 50.0)}, t0 + 6s), (std::vector<double>{0.0}));
}

TEST(HudProcessCpu, StatsListTheBusiestSinceThePreviousPoll) {
  fakes::FakeMetricsSource metrics;
  fakes::FakeDriveProbe probe;
  fakes::FakeProcessStats stats;
  fakes::FakeClock clock;
  MonitorHudAPI api{HudSources{metrics, probe, stats, clock}};

  stats.processes = std::vector<ProcessSample>{proc(1, "systemd", 2.0, 12'300'000), proc(2, "Xorg", 40.0, 90'000'000)};
  EXPECT_EQ(api.get_stats()["top_procs"], Json::array());  // the first poll shows nobody

  clock.advance(1000ms);
  stats.processes = std::vector<ProcessSample>{proc(1, "systemd", 2.01, 12'300'000), proc(2, "Xorg", 40.25, 90'000'000),
                                               proc(3, "新しいプロセス", 7.0, 1'000'000)};
  EXPECT_EQ(api.get_stats()["top_procs"], Json::parse(R"([
      {"name": "Xorg", "cpu": 25.0, "mem_mb": 90.0},
      {"name": "systemd", "cpu": 1.0, "mem_mb": 12.3}])"));

  clock.advance(500ms);
  stats.processes = std::vector<ProcessSample>{proc(2, "Xorg", 40.25, 90'000'000), proc(3, "新しいプロセス", 7.5, 1'000'000)};
  EXPECT_EQ(api.get_stats()["top_procs"], Json::parse(R"([{"name": "新しいプロセス", "cpu": 100.0, "mem_mb": 1.0}])"));
}

}  // namespace
}  // namespace tavro::monitor
