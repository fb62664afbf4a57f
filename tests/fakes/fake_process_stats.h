#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/process_stats.h"

namespace tavro::fakes {

// Scripted processes, network counters and boot time. Change the fields only while no other
// thread reads them.
class FakeProcessStats final : public platform::ProcessStats {
 public:
  Result<std::vector<platform::ProcessSample>> processes = std::vector<platform::ProcessSample>{};
  mutable Result<platform::NetworkCounters> network = platform::NetworkCounters{};
  // Each read of the counters moves them on by these steps after answering, as traffic would.
  std::uint64_t sent_step = 0;
  std::uint64_t received_step = 0;
  Result<std::chrono::system_clock::time_point> boot =
      std::chrono::system_clock::time_point{std::chrono::seconds{1'700'000'000}};
  bool processes_throw = false;
  int self = 0;  // own_pid()

  mutable std::atomic<int> network_reads{0};

  Result<std::vector<platform::ProcessSample>> list_processes() const override {
    if (processes_throw) throw std::runtime_error("process table vanished");
    return processes;
  }
  Result<platform::NetworkCounters> read_network_counters() const override {
    ++network_reads;
    std::lock_guard lock(mutex_);
    if (!network) return network;
    const platform::NetworkCounters now = *network;
    network->bytes_sent += sent_step;
    network->bytes_received += received_step;
    return now;
  }
  Result<std::chrono::system_clock::time_point> read_boot_time() const override { return boot; }
  int own_pid() const override { return self; }

 private:
  mutable std::mutex mutex_;
};

}  // namespace tavro::fakes
