#pragma once

#include <filesystem>

#include "platform/system_facts.h"

namespace tavro::platform {

// Facts from /etc/os-release, uname and /proc/meminfo; the file roots can be moved for tests.
class LinuxSystemFacts final : public SystemFactsSource {
 public:
  explicit LinuxSystemFacts(std::filesystem::path proc_root = "/proc",
                            std::filesystem::path os_release = "/etc/os-release")
      : proc_(std::move(proc_root)), os_release_(std::move(os_release)) {}
  SystemFacts read_system_facts() const override;

 private:
  std::filesystem::path proc_;
  std::filesystem::path os_release_;
};

// "MemAvailable:  8123456 kB" of /proc/meminfo, in bytes.
std::optional<std::int64_t> meminfo_bytes(std::string_view meminfo, std::string_view key);

}  // namespace tavro::platform
