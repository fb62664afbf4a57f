#pragma once

#include <cstdint>
#include <mutex>

#include "base/json.h"
#include "base/result.h"

namespace tavro::monitor {

// The user-adjustable alert limits, whole numbers, kept in memory only: a restart brings back
// the defaults.
struct Limits {
  std::int64_t cpu_pct = 0;
  std::int64_t ram_pct = 0;
  std::int64_t disk_pct = 0;
  std::int64_t battery_pct = 0;
};

Limits default_limits();
OrderedJson limits_json(const Limits& limits);

// A whole number from a JSON value: integers as they are, fractions cut toward zero, text that
// holds a whole number, and true/false as 1/0. Anything else fails.
Result<std::int64_t> to_whole_number(const Json& value);

class AlertLimits {
 public:
  AlertLimits() : limits_(default_limits()) {}

  Limits get() const;
  // Stores cpu_pct, ram_pct, disk_pct, battery_pct in that order, for those present; other keys
  // are ignored. A bad value stops there: limits stored before it stay changed.
  Result<void> set(const Json& values);

 private:
  mutable std::mutex mutex_;
  Limits limits_;
};

}  // namespace tavro::monitor
