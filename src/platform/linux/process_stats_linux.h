#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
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
  ~LinuxProcessStats() override;
  LinuxProcessStats(const LinuxProcessStats&) = delete;
  LinuxProcessStats& operator=(const LinuxProcessStats&) = delete;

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

  std::optional<std::string_view> read_stat(int root, int pid, std::string& buffer,
                                            std::unordered_map<int, int>& kept) const;

  std::filesystem::path proc_;
  ProcUnits units_;
  // How many stat files stay open between listings (a share of this process's file limit).
  std::size_t max_open_ = 0;
  mutable std::mutex mutex_;  // the two below, and one listing at a time
  // Whole names of the processes with a cut name, from the last listing.
  mutable LongNames long_names_;
  // The stat files of the processes of the last listing, still open: reading an open file again
  // costs a fraction of finding and opening it, and the listing runs once a second for every
  // process of the machine. A file stays tied to its process, so once that process has ended it
  // reads nothing and is closed, even if a new process was given the same pid.
  mutable std::unordered_map<int, int> stat_files_;  // pid → descriptor
};

}  // namespace tavro::platform
