/*
 * Covers when the background worker samples and how it starts and stops. The two schedule
 * functions are pure and are checked with made-up time points. The worker tests run a real thread,
 * so they poll for results instead of counting on exact timing. Samples are recorded only after
 * someone has asked for them; otherwise the worker sits in a long idle wait that stopping must cut
 * short.
 */
#include "monitor/worker_schedule.h"

#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_metrics_source.h"
#include "fakes/fake_platform.h"
#include "monitor/sampler.h"

namespace tavro::monitor {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

TEST(WorkerSchedule, IdleAfterMoreThanFifteenSecondsWithoutARequest) {
  const TimePoint t0{};
  struct Case {
    std::optional<TimePoint> last_request;
    TimePoint now;
    bool idle;
  };
  const Case cases[] = {
      {std::nullopt, t0, true},  // nobody asked yet
      {t0, t0, false},
      {t0, t0 + 15s, false},     // exactly 15 s is still active
      {t0, t0 + 15001ms, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(is_idle(cases[i].last_request, cases[i].now), cases[i].idle) << "case " << i;
  }
  // An idle worker waits 30 s whatever the active interval is; an active one uses the interval
  // given.
  EXPECT_EQ(next_wait(true, Seconds(3.0)), Seconds(30.0));
  EXPECT_EQ(next_wait(false, Seconds(3.0)), Seconds(3.0));
}

struct WorkerTest : ::testing::Test {
  fakes::FakeMetricsSource source;
  fakes::FakeDriveProbe probe;
  fakes::FakeClock clock;
};

// Waits up to two seconds for `done`; the worker runs on real time.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last look, so a condition met during the final 10 ms still counts.
  return done();
}

TEST_F(WorkerTest, UnwatchedWorkerRecordsNothingAndStopsAtOnce) {
  // Held by pointer so that the test picks the moment of destruction and can time it.
  auto sampler = std::make_unique<Sampler>(source, probe, clock);
  sampler->start_monitoring();
  // Gives the thread time to start and reach its idle wait; ending that wait is what the timing
  // below measures.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sampler->get_history().size(), 0u);
  const auto started = std::chrono::steady_clock::now();
  sampler.reset();  // the worker is in its 30 s idle wait
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST_F(WorkerTest, WatchedWorkerSamplesEveryActiveInterval) {
  Sampler sampler(source, probe, clock);
  // Must come before the start. A worker that finds no request begins a 30 s wait, far beyond the
  // two seconds that eventually allows.
  sampler.request_samples();
  sampler.start_monitoring(Seconds(0.005));
  EXPECT_TRUE(eventually([&] { return sampler.get_history().size() >= 3; }));
  sampler.stop_monitoring();
  EXPECT_FALSE(sampler.monitoring());
}

TEST_F(WorkerTest, RestartAfterStopRunsOneWorkerAgain) {
  Sampler sampler(source, probe, clock);
  sampler.start_monitoring();
  // The worker is already running, so this call must not add a second one. After the stop, the
  // same sampler has to accept a fresh start.
  sampler.start_monitoring(Seconds(0.005));  // only changes the interval
  sampler.stop_monitoring();
  sampler.request_samples();
  sampler.start_monitoring(Seconds(0.005));
  EXPECT_TRUE(sampler.monitoring());
  EXPECT_TRUE(eventually([&] { return sampler.get_history().size() >= 2; }));
}

}  // namespace
}  // namespace tavro::monitor
