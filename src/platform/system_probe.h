#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavro::platform {

// One running process as the machine reports it.
struct ProcessInfo {
  std::string name;  // empty when the process reports none
  int pid = 0;
  std::int64_t resident_bytes = 0;
};

struct DiskUsage {
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;  // every free byte, including any reserved for the administrator
};

// Figures about the machine: its processes, memory, drives and descriptions.
class SystemProbe {
 public:
  virtual ~SystemProbe() = default;
  // Processes with name, pid and resident memory, in listing order, taken in one pass. Processes
  // that end meanwhile, deny access or have no memory counters are left out. Fails when the
  // facility is not available at all.
  virtual Result<std::vector<ProcessInfo>> list_processes() const = 0;
  // Installed physical memory in bytes; fails when it cannot be read.
  virtual Result<std::int64_t> installed_memory() const = 0;
  // Total and free bytes of the file system that holds the path.
  virtual Result<DiskUsage> disk_usage(const std::filesystem::path& path) const = 0;
  // The drive the system runs from ("/" on Linux, "C:\" on Windows).
  virtual std::filesystem::path system_drive() const = 0;
  // Human-readable descriptions; empty when unknown.
  virtual std::string os_description() const = 0;
  virtual std::string cpu_description() const = 0;
  virtual std::string host_name() const = 0;
};

}  // namespace tavro::platform
