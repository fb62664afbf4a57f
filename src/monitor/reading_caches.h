#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "base/json.h"
#include "monitor/core_snapshot.h"
#include "platform/clock.h"
#include "platform/metrics_source.h"

namespace tavro::monitor {

inline constexpr std::chrono::milliseconds FREQ_TTL{2500};
inline constexpr std::chrono::seconds TEMP_TTL{30};

// Processor clocks, read at most once per FREQ_TTL while the last list was not empty.
class FrequencyCache {
 public:
  FrequencyCache(const platform::MetricsSource& source, const platform::Clock& clock) : source_(source), clock_(clock) {}

  // Per-processor entries; without those, the one overall figure repeated `logical` times;
  // without that, none.
  std::vector<FreqEntry> get(int logical);

 private:
  std::vector<FreqEntry> read(int logical) const;

  const platform::MetricsSource& source_;
  const platform::Clock& clock_;
  std::mutex mutex_;
  std::vector<FreqEntry> cached_;
  std::optional<std::chrono::steady_clock::time_point> taken_;
};

// The temperature group, read at most once per TEMP_TTL whatever the outcome, so a machine
// without a sensor is not asked again and again.
class TemperatureCache {
 public:
  TemperatureCache(const platform::MetricsSource& source, const platform::Clock& clock) : source_(source), clock_(clock) {}

  OrderedJson get();

 private:
  const platform::MetricsSource& source_;
  const platform::Clock& clock_;
  std::mutex mutex_;
  OrderedJson cached_;
  std::optional<std::chrono::steady_clock::time_point> taken_;
};

}  // namespace tavro::monitor
