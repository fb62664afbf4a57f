#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavro::platform {

// One IPv4 address of a network interface.
struct InterfaceAddress {
  std::string adapter;  // the interface's name
  std::string address;  // dotted form, "192.168.1.20"
};

// One TCP endpoint pair as the connection table shows it.
struct TcpConnection {
  std::string local;   // "10.0.0.5:51234", "[2001:db8::1]:443"
  std::string remote;
  std::string state;   // "ESTABLISHED", "LISTENING", "TIME_WAIT", ...
  std::optional<int> pid;  // absent when the owning process cannot be seen
};

// The machine's network configuration, read without sending anything.
class NetworkInfo {
 public:
  virtual ~NetworkInfo() = default;
  // IPv4 addresses of the interfaces, in the order the system lists them.
  virtual Result<std::vector<InterfaceAddress>> ipv4_addresses() const = 0;
  // TCP connections of both address families with their states, IPv4 first.
  virtual Result<std::vector<TcpConnection>> tcp_connections() const = 0;
};

}  // namespace tavro::platform
