#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers of /proc/net/tcp and /proc/net/tcp6; they touch no file themselves.
namespace tavro::platform::net {

struct TcpRow {
  std::string local;   // "127.0.0.1:631", "[::1]:631"
  std::string remote;
  std::string state;   // the connection table's state name
  std::uint64_t inode = 0;
};

// Rows of the table; the header line and malformed lines are skipped. IPv4-mapped IPv6
// addresses are written in the dotted IPv4 form.
std::vector<TcpRow> parse_tcp_table(std::string_view text, bool ipv6);
// "socket:[12345]" (the target of a /proc/[pid]/fd link) -> 12345.
std::optional<std::uint64_t> socket_inode(std::string_view link_target);
// The names the connection table uses for the kernel's state codes ("01" -> "ESTABLISHED").
std::string tcp_state_name(unsigned code);

}  // namespace tavro::platform::net
