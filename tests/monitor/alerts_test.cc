/*
 * Feeds hand-made JSON samples to check_alerts and compares what comes back, either as
 * "type:severity" strings or as the full English and Japanese texts. quiet_sample supplies a base
 * record that raises nothing, each table case lays its own keys over a fresh copy, and types_of
 * shrinks the answer to what is compared. Limits and the drive label are passed in by each test,
 * so the tests share no state.
 */
#include "monitor/alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::monitor {
namespace {

// The percentages sit below the default limits and both has_ flags are off, so an alert in a case
// must come from the keys that case changes.
OrderedJson quiet_sample() {
  return {{"cpu_pct", 10},    {"ram_pct", 20},           {"disk_pct", 30},
          {"has_battery", false}, {"has_temp", false}};
}

std::vector<std::string> types_of(const OrderedJson& alerts) {
  std::vector<std::string> types;
  // The listing order is kept, so comparing these strings also fixes the order of the alerts.
  for (const auto& a : alerts) types.push_back(a["type"].get<std::string>() + ":" + a["severity"].get<std::string>());
  return types;
}

TEST(Alerts, LimitsIncludeTheLimitItself) {
  struct Case {
    OrderedJson changes;
    std::vector<std::string> expected;
  };
  // Limits are probed in pairs, one value on the limit and one just beside it. Battery runs the
  // other way: 15 alerts and 16 does not. Temperature has two steps, warning from 85.0 and error
  // from 95.0.
  const Case cases[] = {
      {{{"cpu_pct", 90}}, {"cpu:warning"}},
      {{{"cpu_pct", 89}}, {}},
      {{{"ram_pct", 85}}, {"ram:warning"}},
      {{{"ram_pct", 84}}, {}},
      {{{"disk_pct", 80}}, {"disk:warning"}},
      {{{"disk_pct", 79}}, {}},
      {{{"has_battery", true}, {"battery_pct", 15}, {"battery_charging", false}}, {"battery:error"}},
      {{{"has_battery", true}, {"battery_pct", 16}, {"battery_charging", false}}, {}},
      {{{"has_battery", true}, {"battery_pct", 5}, {"battery_charging", true}}, {}},
      {{{"has_battery", false}, {"battery_pct", 5}}, {}},
      {{{"has_battery", true}, {"battery_charging", false}}, {}},  // no figure counts as 100
      {{{"has_temp", true}, {"cpu_temp_c", 84.9}}, {}},
      {{{"has_temp", true}, {"cpu_temp_c", 85.0}}, {"temp:warning"}},
      {{{"has_temp", true}, {"cpu_temp_c", 94.9}}, {"temp:warning"}},
      {{{"has_temp", true}, {"cpu_temp_c", 95.0}}, {"temp:error"}},
      {{{"has_temp", false}, {"cpu_temp_c", 99.0}}, {}},
      {{{"cpu_pct", 100}, {"ram_pct", 99}, {"disk_pct", 98}, {"has_temp", true}, {"cpu_temp_c", 90.0}},
       {"cpu:warning", "ram:warning", "disk:warning", "temp:warning"}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    OrderedJson sample = quiet_sample();
    for (const auto& [key, value] : cases[i].changes.items()) sample[key] = value;
    EXPECT_EQ(types_of(check_alerts(sample, default_limits(), "/")), cases[i].expected) << "case " << i;
  }
}

TEST(Alerts, MissingFiguresCountAsZero) {
  EXPECT_TRUE(check_alerts(OrderedJson::object(), default_limits(), "/").empty());
  // With limits at zero, a missing figure read as 0 already reaches its limit. Battery and
  // temperature stay silent because their has_ flags are absent.
  Limits zero{};
  EXPECT_EQ(types_of(check_alerts(OrderedJson::object(), zero, "/")),
            (std::vector<std::string>{"cpu:warning", "ram:warning", "disk:warning"}));
}

TEST(Alerts, Texts) {
  const OrderedJson sample = {{"cpu_pct", 93},  {"ram_pct", 88},        {"disk_pct", 81},
                              {"has_battery", true}, {"battery_pct", 12}, {"battery_charging", false},
                              {"has_temp", true}, {"cpu_temp_c", 85.0}};
  const OrderedJson alerts = check_alerts(sample, default_limits(), "/");
  ASSERT_EQ(alerts.size(), 5u);
  const OrderedJson expected = OrderedJson::parse(R"([
    {"type":"cpu","severity":"warning","en":"CPU usage is 93%","ja":"CPU使用率が93%です"},
    {"type":"ram","severity":"warning","en":"RAM usage is 88%","ja":"メモリ使用率が88%です"},
    {"type":"disk","severity":"warning","en":"Disk / is 81% full","ja":"ディスク/の使用率が81%です"},
    {"type":"battery","severity":"error","en":"Battery at 12% — plug in soon","ja":"バッテリー12% — すぐに充電してください"},
    {"type":"temp","severity":"warning","en":"ACPI zone temperature is 85.0°C","ja":"ACPIゾーン温度が85.0°Cです"}
  ])");
  // Comparing the serialized text pins the order of the keys and of the alerts as well as the
  // wording.
  EXPECT_EQ(alerts.dump(), expected.dump());
}

TEST(Alerts, DiskTextNamesTheDrive) {
  const OrderedJson alerts = check_alerts({{"disk_pct", 90}}, default_limits(), "C:");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]["en"], "Disk C: is 90% full");
  EXPECT_EQ(alerts[0]["ja"], "ディスクC:の使用率が90%です");
}

TEST(Alerts, FollowChangedLimits) {
  Limits limits = default_limits();
  // Both readings sit on the changed limits and would be quiet under the default ones (50 is below
  // 90, 40 is above 15), so a check that ignored its limits argument would fail here.
  limits.cpu_pct = 50;
  limits.battery_pct = 40;
  const OrderedJson sample = {{"cpu_pct", 50}, {"has_battery", true}, {"battery_pct", 40}, {"battery_charging", false}};
  EXPECT_EQ(types_of(check_alerts(sample, limits, "/")), (std::vector<std::string>{"cpu:warning", "battery:error"}));
}

}  // namespace
}  // namespace tavro::monitor
