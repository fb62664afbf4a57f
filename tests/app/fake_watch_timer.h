#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <vector>

#include "app/watches.h"

namespace tavro::app {

// Time that passes only when the test says so. A watch's wait ends when the test has let its
// duration pass; the test waits for the watch to be waiting before it moves time on.
class FakeWatchTimer final : public WatchTimer {
 public:
  bool sleep_for(std::chrono::seconds d, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    requested_.push_back(d.count());
    const long long deadline = now_ + d.count();
    ++sleepers_;
    changed_.notify_all();
    const bool woke = changed_.wait(lock, stop, [&] { return now_ >= deadline; });
    --sleepers_;
    changed_.notify_all();
    return woke;
  }

  // Waits until the watch has asked for its n-th wait (so everything before it has run).
  bool wait_for_request(size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return requested_.size() >= n && sleepers_ > 0; });
  }
  // Lets the current wait of the watch pass.
  void pass(std::chrono::seconds d) {
    std::lock_guard lock(mutex_);
    now_ += d.count();
    changed_.notify_all();
  }
  std::vector<long long> requested() {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  long long now_ = 0;
  int sleepers_ = 0;
  std::vector<long long> requested_;
};

}  // namespace tavro::app
