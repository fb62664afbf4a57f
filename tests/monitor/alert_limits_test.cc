/*
 * Checks the alert limits in memory: their defaults, how a JSON value becomes a whole number, and
 * how set applies an object key by key. Comparing the dumped text checks all four limits at once,
 * and their key order too.
 */
#include "monitor/alert_limits.h"

#include <gtest/gtest.h>

namespace tavro::monitor {
namespace {

TEST(AlertLimits, StartFromTheMonitorDefaults) {
  AlertLimits limits;
  EXPECT_EQ(limits_json(limits.get()).dump(), R"({"cpu_pct":90,"ram_pct":85,"disk_pct":80,"battery_pct":15})");
}

TEST(AlertLimits, WholeNumberConversion) {
  struct Case {
    Json value;
    std::optional<std::int64_t> expected;
  };
  // An empty expectation means an error. Numbers lose their fraction towards zero (-3.7 gives -3),
  // but text must be a whole number, so 85.9 passes and "85.5" does not; 1e300 does not fit in 64
  // bits.
  const Case cases[] = {
      {70, 70},          {85.9, 85},         {-3.7, -3},           {Json("75"), 75},     {Json(" 60 "), 60},
      {Json("+5"), 5},   {Json("-5"), -5},   {true, 1},            {Json("85.5"), {}},   {Json("abc"), {}},
      {Json(""), {}},    {Json(nullptr), {}}, {Json::array(), {}},  {1e300, {}},          {Json("9x"), {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto got = to_whole_number(cases[i].value);
    if (cases[i].expected) {
      ASSERT_TRUE(got.has_value()) << "case " << i << ": " << got.error().message;
      EXPECT_EQ(*got, *cases[i].expected) << "case " << i;
    } else {
      EXPECT_FALSE(got.has_value()) << "case " << i;
    }
  }
}

TEST(AlertLimits, SetChangesOnlyTheKeysGiven) {
  AlertLimits limits;
  // An unknown key is ignored and does not make the call fail.
  ASSERT_TRUE(limits.set({{"cpu_pct", 70}, {"colour", "red"}}));
  EXPECT_EQ(limits_json(limits.get()).dump(), R"({"cpu_pct":70,"ram_pct":85,"disk_pct":80,"battery_pct":15})");
  AlertLimits fresh;  // nothing is kept between instances: a restart brings the defaults back
  EXPECT_EQ(fresh.get().cpu_pct, 90);
}

TEST(AlertLimits, BadValueStopsButKeepsEarlierKeys) {
  AlertLimits limits;
  // The keys are given out of order on purpose: battery_pct comes first here, yet keeps its 15
  // because storing stops at disk_pct. What was stored before the error is not rolled back.
  const auto result = limits.set({{"battery_pct", 30}, {"disk_pct", "lots"}, {"ram_pct", "70"}, {"cpu_pct", 60.5}});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("disk_pct"), std::string::npos);
  // cpu and ram come before disk in the order of storing; battery comes after it.
  EXPECT_EQ(limits_json(limits.get()).dump(), R"({"cpu_pct":60,"ram_pct":70,"disk_pct":80,"battery_pct":15})");
  EXPECT_FALSE(limits.set(Json::array({1, 2})));
}

}  // namespace
}  // namespace tavro::monitor
