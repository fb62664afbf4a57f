#pragma once

#include <mutex>

#include "platform/graphics_adapters.h"

namespace tavro::fakes {

// A machine whose processor and graphics adapters a test sets; counts how often it was read.
class FakeHardwareFacts final : public platform::HardwareFactsSource {
 public:
  platform::HardwareFacts read_hardware_facts() const override {
    std::lock_guard lock(mutex_);
    ++reads_;
    return facts_;
  }
  void set(platform::HardwareFacts facts) {
    std::lock_guard lock(mutex_);
    facts_ = std::move(facts);
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }

 private:
  mutable std::mutex mutex_;
  platform::HardwareFacts facts_;
  mutable int reads_ = 0;
};

}  // namespace tavro::fakes
