#pragma once

#include <filesystem>

#include "platform/network_info.h"

namespace tavro::platform {

// Interfaces from getifaddrs; connections from /proc/net/tcp and tcp6, each matched to its
// process through the socket links of /proc/[pid]/fd. The /proc root can be moved for tests.
class LinuxNetworkInfo final : public NetworkInfo {
 public:
  explicit LinuxNetworkInfo(std::filesystem::path proc_root = "/proc") : proc_(std::move(proc_root)) {}

  Result<std::vector<InterfaceAddress>> ipv4_addresses() const override;
  Result<std::vector<TcpConnection>> tcp_connections() const override;

 private:
  std::filesystem::path proc_;
};

}  // namespace tavro::platform
