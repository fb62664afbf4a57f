#pragma once

#include <filesystem>

#include "platform/metrics_source.h"

namespace tavro::platform {

// Reads /proc and /sys below a root that tests may move to a tree of their own.
class LinuxMetricsSource final : public MetricsSource {
 public:
  explicit LinuxMetricsSource(std::filesystem::path root = "/");

  Result<CpuTimeCounters> read_cpu_times() const override;
  Result<MemoryStatus> read_memory() const override;
  std::optional<BatteryStatus> read_battery() const override;
  Result<std::vector<CpuFrequency>> read_cpu_frequencies() const override;
  Result<CpuFrequency> read_cpu_frequency() const override;
  std::optional<int> logical_cores() const override;
  std::optional<int> physical_cores() const override;
  Result<SystemCounters> read_system_counters() const override;
  std::optional<double> read_temperature() const override;

 private:
  std::filesystem::path proc_;
  std::filesystem::path sys_;
};

}  // namespace tavro::platform
