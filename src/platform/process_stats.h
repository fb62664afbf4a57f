#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavro::platform {

// One running process with the figures a live view needs to measure it between readings.
struct ProcessSample {
  int pid = 0;
  std::string name;  // empty when the process reports none
  // When the process started, in the system's own unit. With the pid it tells a process apart
  // from a later one that was given the same pid.
  std::uint64_t start_mark = 0;
  std::optional<double> cpu_seconds;  // user + system time so far; absent when refused
  std::optional<std::int64_t> resident_bytes;  // absent when refused
  int parent_pid = 0;  // 0 when not known
};

// Cumulative bytes of every network interface of the machine since boot.
struct NetworkCounters {
  std::uint64_t bytes_sent = 0;
  std::uint64_t bytes_received = 0;
};

// Running figures of the machine that are read again on every refresh of a live view.
class ProcessStats {
 public:
  virtual ~ProcessStats() = default;
  // Every process, in pid order, with name, CPU time and resident memory. Processes that end
  // while the list is taken are left out. Fails when the facility is not available at all.
  virtual Result<std::vector<ProcessSample>> list_processes() const = 0;
  virtual Result<NetworkCounters> read_network_counters() const = 0;
  virtual Result<std::chrono::system_clock::time_point> read_boot_time() const = 0;
  // The pid of this program; 0 where it cannot be told.
  virtual int own_pid() const { return 0; }
};

}  // namespace tavro::platform
