#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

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
  struct LongName {
    std::uint64_t start_mark = 0;
    std::string cut;
    std::string whole;
  };
  using LongNames = std::unordered_map<int, LongName>;  // by pid
  std::string long_name(int root, const ProcessSample& sample, std::string& buffer, LongNames& seen) const;

  std::filesystem::path proc_;
  ProcUnits units_;
  // Whole names of the processes with a cut name, from the last listing.
  mutable std::mutex names_mutex_;
  mutable LongNames long_names_;
};

}  // namespace tavro::platform
