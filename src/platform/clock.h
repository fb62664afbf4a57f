/*
 * An interface for wall-clock, steady and local time; local_now is built from the overridable now
 * and local, so it follows whichever clock implements them.
 */
#pragma once

#include <chrono>

#include "base/local_time.h"

namespace tavro::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
  virtual std::chrono::steady_clock::time_point steady_now() const = 0;
  virtual LocalTime local(std::chrono::system_clock::time_point t) const = 0;
  LocalTime local_now() const { return local(now()); }
};

}  // namespace tavro::platform
