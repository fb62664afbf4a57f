/*
 * Derives busy percentages from pairs of cumulative CPU time readings. CpuMeter::read keeps its
 * last reading as the baseline for the next call, under a mutex, while read_per_core_over takes
 * two local readings around a sleep and leaves that baseline alone.
 */
#include "monitor/cpu_meter.h"

#include <algorithm>

namespace tavro::monitor {

double busy_percent(const platform::CpuTimes& before, const platform::CpuTimes& after) {
  // Checked before the unsigned subtractions, which would wrap for a counter that went backwards;
  // an unmoved total would mean dividing by zero. A total up by 200 with idle up by 50 gives 75.
  if (after.total <= before.total || after.idle < before.idle) return 0.0;
  const double elapsed = static_cast<double>(after.total - before.total);
  const double idle = static_cast<double>(after.idle - before.idle);
  return std::clamp((elapsed - idle) / elapsed * 100.0, 0.0, 100.0);
}

CpuPercents percents_between(const platform::CpuTimeCounters& before, const platform::CpuTimeCounters& after) {
  CpuPercents percents;
  percents.total = busy_percent(before.total, after.total);
  percents.per_core.reserve(after.per_core.size());
  for (std::size_t i = 0; i < after.per_core.size(); ++i) {
    percents.per_core.push_back(i < before.per_core.size() ? busy_percent(before.per_core[i], after.per_core[i]) : 0.0);
  }
  return percents;
}

Result<CpuPercents> CpuMeter::read() {
  auto now = source_.read_cpu_times();
  if (!now) return std::unexpected(now.error());
  std::lock_guard lock(mutex_);
  CpuPercents percents;
  if (last_) {
    percents = percents_between(*last_, *now);
  } else {
    percents.per_core.assign(now->per_core.size(), 0.0);
  }
  // A failed source read returns earlier and keeps the old baseline, so the next good reading
  // covers the longer span.
  last_ = std::move(*now);
  return percents;
}

Result<std::vector<double>> CpuMeter::read_per_core_over(std::chrono::milliseconds interval, const SleepFn& sleep) const {
  const auto before = source_.read_cpu_times();
  if (!before) return std::unexpected(before.error());
  sleep(interval);
  const auto after = source_.read_cpu_times();
  if (!after) return std::unexpected(after.error());
  return percents_between(*before, *after).per_core;
}

}  // namespace tavro::monitor
