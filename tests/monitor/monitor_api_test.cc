/*
 * Drives the request functions against a sampler fed by fakes, so the numbers in the JSON answers
 * trace back to values the test set. A test loads the fake source, moves the fake clock, calls a
 * function and compares the answer. Clock steps matter as much as loads, because a CPU reading is
 * shared until a full second has passed.
 */
#include "monitor/monitor_api.h"

#include <gtest/gtest.h>

#include "fakes/fake_metrics_source.h"
#include "fakes/fake_platform.h"

namespace tavro::monitor {
namespace {

using namespace std::chrono_literals;

struct MonitorApiTest : ::testing::Test {
  fakes::FakeMetricsSource source;
  fakes::FakeDriveProbe probe;
  fakes::FakeClock clock;
  // Built from the three fakes, so it has to be declared after them. The empty wait function makes
  // a pause of the sampler cost no real time.
  Sampler sampler{source, probe, clock, [](std::chrono::milliseconds) {}};
};

TEST_F(MonitorApiTest, MonitorDataRecordsTheSampleAndShowsItLast) {
  source.core_load = {95.0, 95.0};
  for (int i = 0; i < 35; ++i) {
    clock.advance(1s);
    (void)api::get_monitor_data(sampler);
  }
  source.core_load = {40.0, 40.0};
  // Without a full second here the sampler would reuse the last reading and still report 95.
  clock.advance(1s);
  const OrderedJson data = api::get_monitor_data(sampler);
  std::vector<std::string> keys;
  for (const auto& [key, value] : data.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"metrics", "alerts", "sparklines"}));
  EXPECT_EQ(data["metrics"]["cpu_pct"], 40);
  EXPECT_EQ(data["alerts"].dump(), "[]");
  // Of 36 stored samples, 35 at 95 and one at 40, the line holds the newest 30: 29 times 95, then
  // 40.
  EXPECT_EQ(data["sparklines"]["cpu"].size(), 30u);
  EXPECT_EQ(data["sparklines"]["cpu"].back(), 40);
  EXPECT_EQ(data["sparklines"]["cpu"].front(), 95);
  EXPECT_EQ(data["sparklines"]["ram"].back(), 50);
  EXPECT_EQ(data["sparklines"]["disk"].back(), 60);
  EXPECT_EQ(sampler.get_history().size(), 36u);
}

TEST_F(MonitorApiTest, CallsWithinOneSecondReportTheSameCpu) {
  source.core_load = {30.0, 30.0};
  const OrderedJson first = api::get_monitor_data(sampler);
  source.core_load = {90.0, 90.0};
  clock.advance(400ms);
  const OrderedJson second = api::get_monitor_data(sampler);
  EXPECT_EQ(first["metrics"]["cpu_pct"], 30);
  EXPECT_EQ(second["metrics"]["cpu_pct"], 30);
  EXPECT_EQ(second["alerts"].dump(), "[]");
  // 400 ms and 600 ms make exactly 1 s, which is enough for a new reading. Its 90 equals the
  // default limit of 90, so reaching the limit already raises the alert.
  clock.advance(600ms);
  const OrderedJson third = api::get_monitor_data(sampler);
  EXPECT_EQ(third["metrics"]["cpu_pct"], 90);
  ASSERT_EQ(third["alerts"].size(), 1u);
  EXPECT_EQ(third["alerts"][0]["en"], "CPU usage is 90%");
}

TEST_F(MonitorApiTest, ThresholdsRoundTrip) {
  EXPECT_EQ(api::get_monitor_thresholds(sampler).dump(), R"({"cpu_pct":90,"ram_pct":85,"disk_pct":80,"battery_pct":15})");
  // A partial update: the three keys not named keep their values.
  const auto set = api::set_monitor_thresholds(sampler, {{"cpu_pct", 70}});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->dump(), R"({"ok":true})");
  EXPECT_EQ(api::get_monitor_thresholds(sampler).dump(), R"({"cpu_pct":70,"ram_pct":85,"disk_pct":80,"battery_pct":15})");
  EXPECT_FALSE(api::set_monitor_thresholds(sampler, {{"ram_pct", "high"}}));
}

TEST_F(MonitorApiTest, CoreDetailAndStart) {
  EXPECT_EQ(api::get_cpu_core_detail(sampler)["ok"], true);
  EXPECT_EQ(api::start_monitoring(sampler).dump(), R"({"ok":true})");
  EXPECT_TRUE(sampler.monitoring());
}

}  // namespace
}  // namespace tavro::monitor
