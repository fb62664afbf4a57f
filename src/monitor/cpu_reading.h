#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "monitor/cpu_meter.h"
#include "platform/clock.h"

namespace tavro::monitor {

inline constexpr std::chrono::milliseconds CPU_TTL{1000};

// The one CPU reading that every reader of the sampler shares. Readers close together get the
// same figures instead of measuring a near-empty interval, which would read as almost 0%.
class CpuReading {
 public:
  CpuReading(const platform::MetricsSource& source, const platform::Clock& clock);

  double total();
  std::vector<double> per_core();
  // Replaces the shared reading, stamped now.
  void store(double total, std::vector<double> per_core);
  // A per-core reading over `interval`; leaves the shared reading alone.
  Result<std::vector<double>> blocking_per_core(std::chrono::milliseconds interval, const SleepFn& sleep) const;

 private:
  CpuPercents current();

  const platform::Clock& clock_;
  CpuMeter meter_;
  std::mutex mutex_;
  CpuPercents cached_;
  std::optional<std::chrono::steady_clock::time_point> taken_;
};

}  // namespace tavro::monitor
