/*
 * Describes a machine through public fields, with defaults that let a test set only the figures it
 * cares about. Queries return copies and take no lock, so use it from one thread at a time.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/system_probe.h"

namespace tavro::fakes {

// A machine whose figures the test sets; every figure can also be made to fail.
class FakeSystemProbe final : public platform::SystemProbe {
 public:
  Result<std::vector<platform::ProcessInfo>> processes = std::vector<platform::ProcessInfo>{};
  // The 64-bit operand matters: 16 GiB does not fit in a 32-bit int.
  Result<std::int64_t> memory = std::int64_t{16} * 1073741824;
  Result<platform::DiskUsage> disk = platform::DiskUsage{100ull * 1073741824, 40ull * 1073741824};
  std::string os = "Debian GNU/Linux 12 (bookworm)";
  std::string cpu = "Test CPU @ 3.00GHz";
  std::string host = "testhost";
  // Mutable because disk_usage() is const yet logs each path asked for, in order; the path does
  // not change the answer.
  mutable std::vector<std::filesystem::path> disk_queries;

  Result<std::vector<platform::ProcessInfo>> list_processes() const override { return processes; }
  Result<std::int64_t> installed_memory() const override { return memory; }
  Result<platform::DiskUsage> disk_usage(const std::filesystem::path& path) const override {
    disk_queries.push_back(path);
    return disk;
  }
  std::filesystem::path system_drive() const override { return "/"; }
  std::string os_description() const override { return os; }
  std::string cpu_description() const override { return cpu; }
  std::string host_name() const override { return host; }
};

}  // namespace tavro::fakes
