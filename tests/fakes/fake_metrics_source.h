/*
 * Feeds a monitor with readings that a test scripts through public fields. The processor counters
 * are the one reading that moves by itself, since load is worked out from the difference between
 * two reads; the others return their field unchanged until the test sets it. A reading can go
 * wrong in two ways: an error held in a Result, or, where a throw flag exists, an exception. The
 * read counts are atomic, so a test can watch them while another thread polls.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/metrics_source.h"
#include "platform/system_probe.h"

namespace tavro::fakes {

// A scripted machine for the monitor. Change the fields only while no other thread reads them.
class FakeMetricsSource final : public platform::MetricsSource {
 public:
  // Every read of the CPU counters moves each core on by 1000 ticks, core_load[i] percent of
  // them busy, so any two successive reads measure exactly these shares.
  std::vector<double> core_load{10.0, 30.0};
  bool cpu_fails = false;
  Result<platform::MemoryStatus> memory = platform::MemoryStatus{16ull << 30, 8ull << 30, 50.0};
  std::optional<platform::BatteryStatus> battery;
  Result<std::vector<platform::CpuFrequency>> freqs = std::vector<platform::CpuFrequency>{};
  // Fails by default, while the list in `freqs` succeeds and is empty; a test that needs a
  // frequency has to set one.
  Result<platform::CpuFrequency> freq = fail("no frequency");
  std::optional<int> logical = 2;
  std::optional<int> physical = 1;
  Result<platform::SystemCounters> counters = platform::SystemCounters{1000, 500};
  std::optional<double> temperature;
  // Unexpected failures deep inside a reading.
  bool counters_throw = false;
  bool memory_throws = false;
  bool battery_throws = false;

  mutable std::atomic<int> cpu_reads{0};
  mutable std::atomic<int> freq_reads{0};
  mutable std::atomic<int> temp_reads{0};

  Result<platform::CpuTimeCounters> read_cpu_times() const override {
    ++cpu_reads;
    // A failed read is counted but leaves the ticks alone, so the next good read continues from
    // the last good one.
    if (cpu_fails) return fail("no processor times");
    std::lock_guard lock(mutex_);
    // Cores added to `core_load` start from zero ticks, and cores taken away lose theirs.
    ticks_.resize(core_load.size());
    platform::CpuTimeCounters out;
    for (std::size_t i = 0; i < core_load.size(); ++i) {
      // A tenth of a percent is one tick: a load of 30.0 gives 300 busy and 700 idle of the 1000.
      // Keep loads within 0 to 100, because above that the unsigned subtraction for idle wraps
      // around.
      const auto busy = static_cast<std::uint64_t>(core_load[i] * 10.0);
      ticks_[i].total += 1000;
      ticks_[i].idle += 1000 - busy;
      out.per_core.push_back(ticks_[i]);
      // The total is the sum over the cores. With the default loads each read adds 2000 ticks,
      // 1600 of them idle, which makes 20 percent overall.
      out.total.total += ticks_[i].total;
      out.total.idle += ticks_[i].idle;
    }
    return out;
  }
  Result<platform::MemoryStatus> read_memory() const override {
    // Thrown past the Result, so the caller meets an exception and not an error value.
    if (memory_throws) throw std::runtime_error("meminfo vanished");
    return memory;
  }
  std::optional<platform::BatteryStatus> read_battery() const override {
    if (battery_throws) throw std::runtime_error("battery driver crashed");
    return battery;
  }
  Result<std::vector<platform::CpuFrequency>> read_cpu_frequencies() const override {
    ++freq_reads;
    return freqs;
  }
  Result<platform::CpuFrequency> read_cpu_frequency() const override { return freq; }
  std::optional<int> logical_cores() const override { return logical; }
  std::optional<int> physical_cores() const override { return physical; }
  Result<platform::SystemCounters> read_system_counters() const override {
    if (counters_throw) throw std::runtime_error("counter device gone");
    return counters;
  }
  std::optional<double> read_temperature() const override {
    ++temp_reads;
    return temperature;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<platform::CpuTimes> ticks_;
};

// Only the system drive's usage is scripted; the rest answers "not available".
class FakeDriveProbe final : public platform::SystemProbe {
 public:
  Result<platform::DiskUsage> disk = platform::DiskUsage{500ull << 30, 200ull << 30};
  std::filesystem::path drive = "/";

  Result<std::vector<platform::ProcessInfo>> list_processes() const override { return fail("not scripted"); }
  Result<std::int64_t> installed_memory() const override { return fail("not scripted"); }
  // The path is ignored: every folder gets the same answer.
  Result<platform::DiskUsage> disk_usage(const std::filesystem::path&) const override { return disk; }
  std::filesystem::path system_drive() const override { return drive; }
  std::string os_description() const override { return {}; }
  std::string cpu_description() const override { return {}; }
  std::string host_name() const override { return {}; }
};

}  // namespace tavro::fakes
