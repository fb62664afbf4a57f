#include "monitor/cpu_reading.h"

#include <utility>

namespace tavro::monitor {

CpuReading::CpuReading(const platform::MetricsSource& source, const platform::Clock& clock)
    : clock_(clock), meter_(source) {
  // The first reading only sets the baseline, so the first real one already covers some time.
  (void)meter_.read();
}

double CpuReading::total() { return current().total; }

std::vector<double> CpuReading::per_core() { return current().per_core; }

CpuPercents CpuReading::current() {
  std::lock_guard lock(mutex_);
  const auto now = clock_.steady_now();
  if (taken_ && now - *taken_ < CPU_TTL && !cached_.per_core.empty()) return cached_;
  auto reading = meter_.read();
  // A failed reading is cached too; its empty per-core list makes the next call read again.
  cached_ = reading ? std::move(*reading) : CpuPercents{};
  taken_ = now;
  return cached_;
}

void CpuReading::store(double total, std::vector<double> per_core) {
  std::lock_guard lock(mutex_);
  cached_ = CpuPercents{total, std::move(per_core)};
  taken_ = clock_.steady_now();
}

Result<std::vector<double>> CpuReading::blocking_per_core(std::chrono::milliseconds interval, const SleepFn& sleep) const {
  return meter_.read_per_core_over(interval, sleep);
}

}  // namespace tavro::monitor
