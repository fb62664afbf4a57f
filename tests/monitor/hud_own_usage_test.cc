#include "monitor/hud_own_usage.h"

#include <gtest/gtest.h>

#include "fakes/fake_process_stats.h"

namespace tavro::monitor {
namespace {

using namespace std::chrono_literals;

platform::ProcessSample proc(int pid, int parent, const char* name, double cpu_seconds, std::int64_t rss) {
  platform::ProcessSample p{pid, name, 1, cpu_seconds, rss};
  p.parent_pid = parent;
  return p;
}

// Tavro, its web processes and theirs count; the rest of the machine does not.
TEST(OwnUsage, CountsTavroAndEveryProcessItStarted) {
  fakes::FakeProcessStats stats;
  stats.self = 100;
  const auto machine = [&](double extra) {
    stats.processes = std::vector<platform::ProcessSample>{
        proc(1, 0, "systemd", 9, 10'000'000),
        proc(100, 1, "tavro", 1 + extra, 50'000'000),
        proc(101, 100, "WebKitWebProces", 2 + extra * 2, 120'000'000),
        proc(102, 100, "WebKitNetworkPr", 3, 30'000'000),
        proc(103, 101, "bwrap", 0, 1'000'000),
        proc(200, 1, "firefox", 50 + extra * 10, 900'000'000),
    };
  };
  OwnUsage usage(stats);
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  machine(0);
  const Json first = usage.read(t0);
  ASSERT_TRUE(first["ok"].get<bool>()) << first.dump();
  EXPECT_EQ(first["cpu_pct"], 0.0);  // measured from the first reading
  EXPECT_EQ(first["mem_mb"], 201.0);
  ASSERT_EQ(first["processes"].size(), 4u);
  EXPECT_EQ(first["processes"][0]["name"], "tavro");

  // 0.01 s of Tavro's and 0.02 s of its web process over one second: 3% of one core.
  machine(0.01);
  const Json second = usage.read(t0 + 1s);
  EXPECT_NEAR(second["cpu_pct"].get<double>(), 3.0, 1e-9);
  EXPECT_NEAR(second["processes"][1]["cpu_pct"].get<double>(), 2.0, 1e-9);
}

TEST(OwnUsage, SaysWhenItCannotTell) {
  fakes::FakeProcessStats stats;
  OwnUsage usage(stats);
  EXPECT_FALSE(usage.read({})["ok"].get<bool>());  // no pid of its own
  stats.self = 5;
  stats.processes = fail("no /proc");
  const Json listed = usage.read({});
  EXPECT_FALSE(listed["ok"].get<bool>());
  EXPECT_EQ(listed["error"], "no /proc");
}

}  // namespace
}  // namespace tavro::monitor
