#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.h"

namespace tavro::platform {

// Cumulative processor time since boot, in the system's own ticks. `idle` counts every tick
// in which the processor waited, including waits for I/O, so busy = total - idle.
struct CpuTimes {
  std::uint64_t total = 0;
  std::uint64_t idle = 0;
};

struct CpuTimeCounters {
  CpuTimes total;
  std::vector<CpuTimes> per_core;  // one per logical processor, in processor order
};

struct MemoryStatus {
  std::uint64_t total_bytes = 0;
  std::uint64_t used_bytes = 0;
  double load_pct = 0.0;  // used share of physical memory as the system reports it
};

struct BatteryStatus {
  double percent = 0.0;
  bool power_plugged = false;
  std::optional<double> seconds_left;  // absent when the system gives no estimate
  bool time_unlimited = false;         // the system marks the time left as unlimited
};

// MHz; 0 where the system gives nothing.
struct CpuFrequency {
  double current_mhz = 0.0;
  double min_mhz = 0.0;
  double max_mhz = 0.0;
};

struct SystemCounters {
  std::uint64_t context_switches = 0;
  std::uint64_t interrupts = 0;
};

// The live figures of the machine for the monitor. Every reading may be missing on a given
// machine; that is a normal answer (a failure or an empty optional), never a crash.
class MetricsSource {
 public:
  virtual ~MetricsSource() = default;
  virtual Result<CpuTimeCounters> read_cpu_times() const = 0;
  virtual Result<MemoryStatus> read_memory() const = 0;
  // Absent when the machine has no battery or its state cannot be read.
  virtual std::optional<BatteryStatus> read_battery() const = 0;
  // One entry per logical processor; fails or is empty when there is no per-processor figure.
  virtual Result<std::vector<CpuFrequency>> read_cpu_frequencies() const = 0;
  // One figure for the whole processor.
  virtual Result<CpuFrequency> read_cpu_frequency() const = 0;
  virtual std::optional<int> logical_cores() const = 0;
  virtual std::optional<int> physical_cores() const = 0;
  virtual Result<SystemCounters> read_system_counters() const = 0;
  // Degrees Celsius of the first thermal sensor, unchecked; absent when there is none.
  virtual std::optional<double> read_temperature() const = 0;
};

}  // namespace tavro::platform
