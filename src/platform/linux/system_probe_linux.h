#pragma once

#include <filesystem>
#include <memory>

#include "platform/system_probe.h"

namespace tavro::platform {

// Reads /proc, /etc/os-release and statvfs. The roots can be moved for tests that lay out a
// small /proc of their own.
class LinuxSystemProbe final : public SystemProbe {
 public:
  explicit LinuxSystemProbe(std::filesystem::path proc_root = "/proc",
                            std::filesystem::path os_release = "/etc/os-release");

  Result<std::vector<ProcessInfo>> list_processes() const override;
  Result<std::int64_t> installed_memory() const override;
  Result<DiskUsage> disk_usage(const std::filesystem::path& path) const override;
  std::filesystem::path system_drive() const override { return "/"; }
  std::string os_description() const override;
  std::string cpu_description() const override;
  std::string host_name() const override;

 private:
  std::filesystem::path proc_;
  std::filesystem::path os_release_;
};

}  // namespace tavro::platform
