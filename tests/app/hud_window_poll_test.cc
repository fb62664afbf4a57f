#include "app/hud_window_poll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro::app {
namespace {

using namespace std::chrono_literals;

// Scenes as the poll hands them over, with a wait for the n-th.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<platform::HudScene> scenes;

  void add(const platform::HudScene& s) {
    {
      std::lock_guard lock(mutex);
      scenes.push_back(s);
    }
    changed.notify_all();
  }
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return scenes.size() >= n; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return scenes.size();
  }
};

// Polls at once when started, then once a second, only between start and stop; an error record
// shows nothing new.
TEST(HudWindowPoll, PollsOnlyWhileStartedAndShowsEachAnswer) {
  Seen seen;
  std::atomic<int> calls{0};
  HudWindowPoll poll(
      [&] {
        const int n = ++calls;
        return n == 2 ? Json{{"error", "boom"}} : Json{{"cpu", 10.0 * n}};
      },
      [&](const platform::HudScene& s) { seen.add(s); }, "/");
  EXPECT_FALSE(poll.polling());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(calls.load(), 0) << "no poll before start";

  poll.start();
  poll.start();  // a second start changes nothing
  ASSERT_TRUE(seen.wait_for(1));
  EXPECT_EQ(seen.scenes[0].cpu_text, "10");
  ASSERT_TRUE(seen.wait_for(2));  // the third answer; the second was an error record
  EXPECT_EQ(seen.scenes[1].cpu_text, "30");
  EXPECT_EQ(calls.load(), 3);

  poll.stop();
  EXPECT_FALSE(poll.polling());
  const std::uint64_t stopped = poll.polls();
  std::this_thread::sleep_for(1300ms);
  EXPECT_EQ(poll.polls(), stopped) << "no poll while stopped";

  poll.start();
  ASSERT_TRUE(seen.wait_for(3));  // at once again
  EXPECT_EQ(seen.scenes[2].cpu_text, "40");
}

}  // namespace
}  // namespace tavro::app
