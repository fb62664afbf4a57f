/*
 * Answers network and system-facts queries with copies of what the test last put in the public
 * fields, without a lock.
 */
#pragma once

#include <vector>

#include "platform/network_info.h"
#include "platform/system_facts.h"

namespace tavro::fakes {

// Interfaces and connections set by the test; either can be made to fail.
class FakeNetworkInfo final : public platform::NetworkInfo {
 public:
  // By default both lists are successful and empty, which callers can tell apart from a failed
  // Result.
  Result<std::vector<platform::InterfaceAddress>> addresses = std::vector<platform::InterfaceAddress>{};
  Result<std::vector<platform::TcpConnection>> connections = std::vector<platform::TcpConnection>{};

  Result<std::vector<platform::InterfaceAddress>> ipv4_addresses() const override { return addresses; }
  Result<std::vector<platform::TcpConnection>> tcp_connections() const override { return connections; }
};

class FakeSystemFacts final : public platform::SystemFactsSource {
 public:
  platform::SystemFacts facts;
  platform::SystemFacts read_system_facts() const override { return facts; }
};

}  // namespace tavro::fakes
