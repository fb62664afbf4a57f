#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavro::platform {

// Basic facts about the running system; a field is empty or absent when it cannot be read.
struct SystemFacts {
  std::string host_name;
  std::string os_name;       // "Debian GNU/Linux 12 (bookworm)"
  std::string os_version;    // the kernel's release, "6.1.0-18-amd64"
  std::string machine_type;  // "x86_64"
  std::optional<std::int64_t> total_memory_bytes;
  std::optional<std::int64_t> available_memory_bytes;
};

class SystemFactsSource {
 public:
  virtual ~SystemFactsSource() = default;
  virtual SystemFacts read_system_facts() const = 0;
};

}  // namespace tavro::platform
