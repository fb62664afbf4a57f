#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "base/result.h"
#include "platform/metrics_source.h"

namespace tavro::monitor {

using SleepFn = std::function<void(std::chrono::milliseconds)>;

struct CpuPercents {
  double total = 0.0;
  std::vector<double> per_core;
};

// Busy share of the time between two readings of one processor (or of all), 0..100. A counter
// that went backwards or did not move gives 0.
double busy_percent(const platform::CpuTimes& before, const platform::CpuTimes& after);
// Per-core shares are taken pairwise; a core missing from `before` (brought online since) gives 0.
CpuPercents percents_between(const platform::CpuTimeCounters& before, const platform::CpuTimeCounters& after);

// Busy shares measured from cumulative counters: each reading covers the time since the
// previous one, so reading never waits.
class CpuMeter {
 public:
  explicit CpuMeter(const platform::MetricsSource& source) : source_(source) {}

  // Shares since the previous call; all 0 on the first, which only sets the baseline.
  Result<CpuPercents> read();
  // Per-core shares over `interval`, measured with a baseline of its own.
  Result<std::vector<double>> read_per_core_over(std::chrono::milliseconds interval, const SleepFn& sleep) const;

 private:
  const platform::MetricsSource& source_;
  std::mutex mutex_;
  std::optional<platform::CpuTimeCounters> last_;
};

}  // namespace tavro::monitor
