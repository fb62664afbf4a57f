#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "fakes/fake_metrics_source.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_stats.h"
#include "monitor/hud_api.h"

namespace tavro::monitor {
namespace {

using namespace std::chrono_literals;

// A scripted machine and a facade reading it.
struct HudRig {
  fakes::FakeMetricsSource metrics;
  fakes::FakeDriveProbe probe;
  fakes::FakeProcessStats stats;
  fakes::FakeClock clock;
  MonitorHudAPI api{HudSources{metrics, probe, stats, clock}};

  void set_network(std::uint64_t sent, std::uint64_t received) {
    stats.network = platform::NetworkCounters{sent, received};
  }
};

struct HudStats : ::testing::Test, HudRig {};

TEST_F(HudStats, RecordHasEveryFigureInOrder) {
  metrics.freq = platform::CpuFrequency{2400.0, 800.0, 3600.0};
  stats.boot = clock.wall - 3723900ms;  // 1 h 2 min 3.9 s ago
  api.get_stats();
  const Json s = api.get_stats();

  std::vector<std::string> keys;
  for (const auto& [key, value] : s.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"cpu", "ghz", "ram_pct", "ram_used_gb", "ram_total_gb", "disk_pct",
                                            "disk_used_gb", "disk_total_gb", "net_up_kbs", "net_dn_kbs", "uptime_s",
                                            "top_procs"}));
  EXPECT_EQ(s["cpu"], 20.0);  // cores at 10% and 30% since the previous call
  EXPECT_EQ(s["ghz"], 2.4);
  // Decimal gigabytes: 16 GiB installed, 8 GiB in use; 500 GiB drive with 200 GiB free.
  EXPECT_EQ(s["ram_pct"], 50.0);
  EXPECT_EQ(s["ram_used_gb"], 8.6);
  EXPECT_EQ(s["ram_total_gb"], 17.2);
  EXPECT_EQ(s["disk_pct"], 60.0);
  EXPECT_EQ(s["disk_used_gb"], 322.1);
  EXPECT_EQ(s["disk_total_gb"], 536.9);
  EXPECT_TRUE(s["uptime_s"].is_number_integer());
  EXPECT_EQ(s["uptime_s"], 3723);  // the fraction is cut off, not rounded
  EXPECT_TRUE(s["top_procs"].is_array());
}

TEST_F(HudStats, FirstCallHasACpuBaselineButNoNetworkOne) {
  set_network(5'000'000, 9'000'000);
  const Json s = api.get_stats();
  EXPECT_EQ(s["cpu"], 20.0);  // since the facade was made: cores at 10% and 30%
  EXPECT_EQ(s["net_up_kbs"], 0.0);
  EXPECT_EQ(s["net_dn_kbs"], 0.0);
  EXPECT_EQ(s["top_procs"], Json::array());
}

TEST_F(HudStats, NetworkRateOverAtLeastHalfASecond) {
  struct Case {
    std::chrono::milliseconds gap;
    std::int64_t sent;
    std::int64_t received;
    double up;
    double down;
  };
  const Case cases[] = {
      {100ms, 1024, 2048, 2.0, 4.0},     // 0.1 s apart: measured over 0.5 s
      {0ms, 512, 0, 1.0, 0.0},           // same instant: still 0.5 s
      {500ms, 1024, 5120, 2.0, 10.0},
      {2000ms, 4096, 1024, 2.0, 0.5},    // longer than the floor: the real interval
      {1000ms, -4096, 1024, 0.0, 1.0},   // a counter that went back (interface reset) gives 0
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::uint64_t base = 1'000'000;
    set_network(base, base);
    api.get_stats();
    clock.advance(c.gap);
    set_network(base + c.sent, base + c.received);
    const Json s = api.get_stats();
    EXPECT_EQ(s["net_up_kbs"], c.up) << "case " << i;
    EXPECT_EQ(s["net_dn_kbs"], c.down) << "case " << i;
  }
}

TEST_F(HudStats, FiguresRoundToNearestWithTiesToEven) {
  metrics.freq = platform::CpuFrequency{2125.0, 0.0, 0.0};             // 2.125 GHz
  metrics.memory = platform::MemoryStatus{16ull << 30, 8ull << 30, 12.25};
  set_network(0, 0);
  api.get_stats();
  clock.advance(1000ms);
  set_network(256, 768);  // 0.25 and 0.75 KB/s
  const Json s = api.get_stats();
  EXPECT_EQ(s["ghz"], 2.12);
  EXPECT_EQ(s["ram_pct"], 12.2);
  EXPECT_EQ(s["net_up_kbs"], 0.2);
  EXPECT_EQ(s["net_dn_kbs"], 0.8);
}

TEST_F(HudStats, ClockIsNullWithoutAFrequency) {
  const Result<platform::CpuFrequency> none[] = {fail("no cpufreq"), platform::CpuFrequency{0.0, 0.0, 0.0}};
  for (std::size_t i = 0; i < std::size(none); ++i) {
    metrics.freq = none[i];
    clock.advance(HUD_CLOCK_EVERY);
    const Json s = api.get_stats();
    ASSERT_FALSE(s.contains("error")) << i;
    EXPECT_TRUE(s["ghz"].is_null()) << i;
  }
}

// The clock is read again only every 5 s: reading it costs more than all the other figures.
TEST_F(HudStats, ClockIsReadAgainEveryFiveSeconds) {
  metrics.freq = platform::CpuFrequency{2000.0, 0.0, 0.0};
  EXPECT_EQ(api.get_stats()["ghz"], 2.0);
  metrics.freq = platform::CpuFrequency{3000.0, 0.0, 0.0};
  clock.advance(HUD_CLOCK_EVERY - 1ms);
  EXPECT_EQ(api.get_stats()["ghz"], 2.0);
  clock.advance(1ms);
  EXPECT_EQ(api.get_stats()["ghz"], 3.0);
}

TEST_F(HudStats, FailedReadingGivesOnlyTheError) {
  struct Case {
    const char* what;
    std::function<void(HudRig&)> breaks;
    std::string message;
  };
  const Case cases[] = {
      {"cpu", [](HudRig& t) { t.metrics.cpu_fails = true; }, "no processor times"},
      {"memory", [](HudRig& t) { t.metrics.memory = fail("no meminfo"); }, "no meminfo"},
      {"disk", [](HudRig& t) { t.probe.disk = fail("/: gone"); }, "/: gone"},
      {"network", [](HudRig& t) { t.stats.network = fail("no net/dev"); }, "no net/dev"},
      {"boot", [](HudRig& t) { t.stats.boot = fail("no btime"); }, "no btime"},
      {"processes", [](HudRig& t) { t.stats.processes = fail("no /proc"); }, "no /proc"},
      {"thrown", [](HudRig& t) { t.stats.processes_throw = true; }, "process table vanished"},
  };
  for (const Case& c : cases) {
    HudRig t;
    c.breaks(t);
    EXPECT_EQ(t.api.get_stats(), (Json{{"error", c.message}})) << c.what;
  }
}

TEST_F(HudStats, OverlappingCallsShareOneConsistentBaseline) {
  // Every read of the counters moves them on by 1 KB; the clock stands still, so each call
  // but the very first measures exactly 1 KB over the 0.5 s floor, whatever the interleaving.
  stats.sent_step = 1024;
  stats.received_step = 2048;
  constexpr int THREADS = 4;
  constexpr int CALLS = 25;
  std::vector<std::vector<Json>> results(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < CALLS; ++i) results[t].push_back(api.get_stats());
    });
  }
  for (auto& th : threads) th.join();
  int first = 0;
  for (const auto& list : results) {
    for (const Json& s : list) {
      ASSERT_FALSE(s.contains("error")) << s.dump();
      if (s["net_up_kbs"] == 0.0) {
        ++first;
        EXPECT_EQ(s["net_dn_kbs"], 0.0);
        continue;
      }
      EXPECT_EQ(s["net_up_kbs"], 2.0);
      EXPECT_EQ(s["net_dn_kbs"], 4.0);
    }
  }
  EXPECT_EQ(first, 1);
}

}  // namespace
}  // namespace tavro::monitor
