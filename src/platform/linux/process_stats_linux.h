#pragma once

#include <filesystem>

#include "platform/process_stats.h"

namespace tavro::platform {

// The units the kernel writes /proc figures in.
struct ProcUnits {
  long ticks_per_second = 100;
  long page_size = 4096;
  static ProcUnits of_system();
};

// Reads /proc below a root that tests may move to a tree of their own.
class LinuxProcessStats final : public ProcessStats {
 public:
  explicit LinuxProcessStats(std::filesystem::path proc_root = "/proc", ProcUnits units = ProcUnits::of_system());

  Result<std::vector<ProcessSample>> list_processes() const override;
  Result<NetworkCounters> read_network_counters() const override;
  Result<std::chrono::system_clock::time_point> read_boot_time() const override;

 private:
  std::filesystem::path proc_;
  ProcUnits units_;
};

}  // namespace tavro::platform
