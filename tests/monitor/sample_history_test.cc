/*
 * Exercises the bounded store of samples: record appends, last returns whole samples and sparkline
 * returns the values of one key, both oldest first.
 */
#include "monitor/sample_history.h"

#include <gtest/gtest.h>

namespace tavro::monitor {
namespace {

TEST(SampleHistory, KeepsTheLastSixty) {
  SampleHistory history;
  // One record more than fits pushes out the oldest, so n runs from 2 to 61.
  for (int i = 1; i <= 61; ++i) history.record({{"n", i}, {"cpu_pct", i}});
  EXPECT_EQ(history.size(), MAX_HISTORY);
  const OrderedJson all = history.last();
  ASSERT_EQ(all.size(), 60u);
  EXPECT_EQ(all.front()["n"], 2);
  EXPECT_EQ(all.back()["n"], 61);
  const OrderedJson three = history.last(3);
  EXPECT_EQ(three.dump(), R"([{"n":59,"cpu_pct":59},{"n":60,"cpu_pct":60},{"n":61,"cpu_pct":61}])");
  EXPECT_TRUE(history.last(0).empty());
  // Asking for more than is stored gives what there is.
  EXPECT_EQ(history.last(500).size(), 60u);
}

TEST(SampleHistory, SparklineTakesTheNewestThirtyOldestFirst) {
  SampleHistory history;
  for (int i = 1; i <= 40; ++i) history.record({{"cpu_pct", i}});
  const OrderedJson line = history.sparkline("cpu_pct");
  ASSERT_EQ(line.size(), 30u);
  // The newest 30 of 40 start at 40 - 30 + 1 = 11.
  EXPECT_EQ(line.front(), 11);
  EXPECT_EQ(line.back(), 40);
}

TEST(SampleHistory, SparklineUsesZeroForAMissingKey) {
  SampleHistory history;
  history.record({{"cpu_temp_c", 50.5}});
  history.record({{"has_temp", false}});
  // A sample without the key keeps its place as 0, so the line still has one point per sample.
  EXPECT_EQ(history.sparkline("cpu_temp_c", 5).dump(), "[50.5,0]");
  EXPECT_EQ(SampleHistory().sparkline("cpu_pct").dump(), "[]");
}

}  // namespace
}  // namespace tavro::monitor
