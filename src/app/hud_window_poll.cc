#include "app/hud_window_poll.h"

#include <chrono>

#include "base/thread.h"

namespace tavro::app {

namespace {
constexpr std::chrono::milliseconds POLL_EVERY{1000};
}

HudWindowPoll::HudWindowPoll(Stats stats, Show show, const std::string& drive_label)
    : stats_(std::move(stats)), show_(std::move(show)), model_(drive_label) {
  thread_ = start_thread("hud poll", [this] { run(); });
}

HudWindowPoll::~HudWindowPoll() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void HudWindowPoll::start() {
  {
    std::lock_guard lock(mutex_);
    if (polling_) return;
    polling_ = true;
    ++generation_;
  }
  wake_.notify_all();
}

void HudWindowPoll::stop() {
  {
    std::lock_guard lock(mutex_);
    polling_ = false;
  }
  wake_.notify_all();
}

bool HudWindowPoll::polling() const {
  std::lock_guard lock(mutex_);
  return polling_;
}

std::uint64_t HudWindowPoll::polls() const {
  std::lock_guard lock(mutex_);
  return polls_;
}

void HudWindowPoll::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || polling_; });
    if (quit_) return;
    const std::uint64_t generation = generation_;
    // The first poll at once, the next ones on the second of the wall clock, when the HUD's clock
    // ticks too: the view then repaints the time and the figures together.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto into_second = since - std::chrono::duration_cast<std::chrono::seconds>(since);
    auto next = std::chrono::steady_clock::now() - into_second;
    while (!quit_ && polling_ && generation_ == generation) {
      ++polls_;
      lock.unlock();
      const Json stats = stats_();
      const bool changed = model_.refresh(stats);
      if (changed) show_(model_.scene());
      lock.lock();
      // Steps of a second, so a slow answer does not shift the ones after it; one that took
      // longer than a second skips the polls it overran.
      const auto now = std::chrono::steady_clock::now();
      do next += POLL_EVERY;
      while (next <= now);
      wake_.wait_until(lock, next, [this, generation] { return quit_ || !polling_ || generation_ != generation; });
    }
  }
}

}  // namespace tavro::app
