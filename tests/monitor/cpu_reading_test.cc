/*
 * Checks how processor load is worked out from pairs of tick counters and how CpuReading shares
 * one result among its readers. The constructor takes the baseline, total() and per_core() then
 * serve the same reading until it is a second old, and store() puts in a reading from outside. The
 * fake clock moves only through advance(), so the age of a reading is exact.
 */
#include "monitor/cpu_reading.h"

#include <gtest/gtest.h>

#include "fakes/fake_metrics_source.h"
#include "fakes/fake_platform.h"

namespace tavro::monitor {
namespace {

using namespace std::chrono_literals;
using platform::CpuTimes;

TEST(BusyPercent, FromTwoCounterReadings) {
  struct Case {
    CpuTimes before;
    CpuTimes after;
    double expected;
  };
  // Each pair holds total ticks, then idle ticks. The last case needs its own guard: the
  // differences are -1000 and -300, and a plain division would report a believable 70% busy.
  const Case cases[] = {
      {{1000, 800}, {2000, 1550}, 25.0},  // 1000 ticks, 750 of them idle
      {{1000, 800}, {2000, 800}, 100.0},
      {{1000, 800}, {2000, 1800}, 0.0},
      {{1000, 800}, {1000, 800}, 0.0},   // no time passed
      {{2000, 800}, {1000, 500}, 0.0},   // counters went backwards (reset)
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_DOUBLE_EQ(busy_percent(cases[i].before, cases[i].after), cases[i].expected) << "case " << i;
  }
}

TEST(BusyPercent, CoreBroughtOnlineSinceTheBaselineReadsZero) {
  const platform::CpuTimeCounters before{{1000, 500}, {{1000, 500}}};
  // Overall 500 of 2000 new ticks were idle, hence 75%. The second core has no baseline entry, so
  // it reads 0 instead of the 10% its counters since zero would suggest.
  const platform::CpuTimeCounters after{{3000, 1000}, {{2000, 500}, {1000, 900}}};
  const CpuPercents p = percents_between(before, after);
  EXPECT_DOUBLE_EQ(p.total, 75.0);
  EXPECT_EQ(p.per_core, (std::vector<double>{100.0, 0.0}));
}

struct CpuReadingTest : ::testing::Test {
  fakes::FakeMetricsSource source;
  fakes::FakeClock clock;
};

TEST_F(CpuReadingTest, PrimingGivesTheFirstReadingABaseline) {
  source.core_load = {40.0, 60.0};
  CpuReading reading(source, clock);
  EXPECT_DOUBLE_EQ(reading.total(), 50.0);
  EXPECT_EQ(reading.per_core(), (std::vector<double>{40.0, 60.0}));
}

TEST_F(CpuReadingTest, ReadersWithinOneSecondShareOneReading) {
  source.core_load = {20.0, 20.0};
  CpuReading reading(source, clock);
  EXPECT_DOUBLE_EQ(reading.total(), 20.0);
  // Counted after the first reading, so the reads made for the baseline and for that reading do
  // not blur the check.
  const int reads = source.cpu_reads;
  source.core_load = {90.0, 90.0};
  clock.advance(999ms);
  EXPECT_DOUBLE_EQ(reading.total(), 20.0);
  EXPECT_EQ(reading.per_core(), (std::vector<double>{20.0, 20.0}));
  EXPECT_EQ(source.cpu_reads, reads);
  clock.advance(1ms);  // exactly one second: a new reading
  EXPECT_DOUBLE_EQ(reading.total(), 90.0);
  EXPECT_EQ(source.cpu_reads, reads + 1);
}

TEST_F(CpuReadingTest, FailureIsCachedAsZeroButRetriedAtOnce) {
  CpuReading reading(source, clock);
  // Set only after construction, so the baseline itself succeeds and just the later reading fails.
  source.cpu_fails = true;
  EXPECT_DOUBLE_EQ(reading.total(), 0.0);
  EXPECT_TRUE(reading.per_core().empty());  // the empty list makes this call read again
  source.cpu_fails = false;
  EXPECT_DOUBLE_EQ(reading.total(), 20.0);
}

TEST_F(CpuReadingTest, StoreReplacesTheSharedReading) {
  CpuReading reading(source, clock);
  // The clock stands still, so these figures are served as they are; a fresh reading would have
  // given 20.
  reading.store(77.0, {70.0, 84.0});
  EXPECT_DOUBLE_EQ(reading.total(), 77.0);
  EXPECT_EQ(reading.per_core(), (std::vector<double>{70.0, 84.0}));
}

TEST_F(CpuReadingTest, BlockingReadingWaitsForItsInterval) {
  CpuReading reading(source, clock);
  std::vector<std::chrono::milliseconds> waits;
  // The wait is passed in as a function, so the test records the 100 ms instead of sleeping.
  const auto measured = reading.blocking_per_core(100ms, [&](std::chrono::milliseconds d) { waits.push_back(d); });
  ASSERT_TRUE(measured);
  EXPECT_EQ(*measured, (std::vector<double>{10.0, 30.0}));
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{100ms}));
  source.cpu_fails = true;
  // A failed reading gives an empty result, which a caller can tell from cores at 0%.
  EXPECT_FALSE(reading.blocking_per_core(100ms, [](std::chrono::milliseconds) {}));
}

}  // namespace
}  // namespace tavro::monitor
