/*
 * Keeps accepted notifications in order, with one mutex over notify() and shown() so both may run
 * on different threads.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/notifier.h"

namespace tavro::fakes {

class FakeNotifier final : public platform::Notifier {
 public:
  struct Shown {
    std::string title;
    std::string message;
  };
  bool available = true;

  Result<void> notify(const std::string& title, const std::string& message) override {
    std::lock_guard lock(mutex_);
    // A refused notification leaves no record.
    if (!available) return fail("no notification service");
    shown_.push_back({title, message});
    return {};
  }
  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    // Returns a copy, which stays valid while more arrive.
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::vector<Shown> shown_;
};

}  // namespace tavro::fakes
