/*
 * Parses the kernel's TCP socket table and the link targets that name a socket. parse_tcp_table
 * makes a row of each well-formed line, with both endpoints as text, the state name and the
 * socket's inode. socket_inode takes an inode from a target such as socket:[12345], so a caller
 * can match a process's open descriptors with the rows.
 */
#include "platform/linux/net_parse.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstring>
#include <sstream>

namespace tavro::platform::net {

namespace {

// The whole text has to be hexadecimal digits without a 0x prefix; an empty text or a value above
// 32 bits fails.
std::optional<std::uint32_t> hex32(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kernel prints each 32-bit word of the address in host order; on the little-endian
// machines we run on that is the byte order reversed within the word.
bool address_bytes(std::string_view hex, unsigned char* out, std::size_t words) {
  // Eight digits per word means 8 for IPv4 and 32 for IPv6, so a table read with the wrong ipv6
  // flag yields no rows instead of wrong addresses.
  if (hex.size() != words * 8) return false;
  for (std::size_t w = 0; w < words; ++w) {
    const auto word = hex32(hex.substr(w * 8, 8));
    if (!word) return false;
    // 0100007F is read as the number 0x0100007F, which little-endian memory holds as 7F 00 00 01,
    // the network order that inet_ntop expects.
    std::memcpy(out + w * 4, &*word, 4);
  }
  return true;
}

// "0100007F:0277" -> "127.0.0.1:631"; IPv6 in brackets as netstat writes it.
std::optional<std::string> endpoint(std::string_view text, bool ipv6) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto port = hex32(text.substr(colon + 1));
  // The port is a plain hexadecimal number with no bytes to swap: 0277 is 631. hex32 accepts up to
  // 32 bits, hence the range test.
  if (!port || *port > 0xFFFF) return std::nullopt;
  char buf[INET6_ADDRSTRLEN] = {};
  if (!ipv6) {
    std::array<unsigned char, 4> b{};
    if (!address_bytes(text.substr(0, colon), b.data(), 1)) return std::nullopt;
    if (!::inet_ntop(AF_INET, b.data(), buf, sizeof buf)) return std::nullopt;
    return std::string(buf) + ":" + std::to_string(*port);
  }
  std::array<unsigned char, 16> b{};
  if (!address_bytes(text.substr(0, colon), b.data(), 4)) return std::nullopt;
  static constexpr unsigned char MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(b.data(), MAPPED, 12) == 0) {
    if (!::inet_ntop(AF_INET, b.data() + 12, buf, sizeof buf)) return std::nullopt;
    return std::string(buf) + ":" + std::to_string(*port);
  }
  if (!::inet_ntop(AF_INET6, b.data(), buf, sizeof buf)) return std::nullopt;
  return "[" + std::string(buf) + "]:" + std::to_string(*port);
}

}  // namespace

std::string tcp_state_name(unsigned code) {
  // The kernel's state code is the index, so the order must not change: 0A is 10, LISTENING. Code
  // 0 has only a placeholder.
  static constexpr const char* NAMES[] = {"",          "ESTABLISHED", "SYN_SENT",   "SYN_RECEIVED",
                                          "FIN_WAIT_1", "FIN_WAIT_2", "TIME_WAIT",  "CLOSED",
                                          "CLOSE_WAIT", "LAST_ACK",   "LISTENING",  "CLOSING"};
  if (code == 0 || code >= std::size(NAMES)) return "UNKNOWN";
  return NAMES[code];
}

std::vector<TcpRow> parse_tcp_table(std::string_view text, bool ipv6) {
  std::vector<TcpRow> rows;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
    // Only the first ten columns are read, and the inode is the tenth; each queue and timer pair
    // is joined by a colon and so is one word. A shorter line is skipped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode)) continue;
    if (slot.empty() || slot.back() != ':') continue;  // the header line
    const auto l = endpoint(local, ipv6);
    const auto r = endpoint(remote, ipv6);
    const auto code = hex32(state);
    std::uint64_t node = 0;
    const auto [end, ec] = std::from_chars(inode.data(), inode.data() + inode.size(), node);
    // A row is taken whole or not at all; one bad field drops this line and parsing goes on with
    // the next.
    if (!l || !r || !code || ec != std::errc() || end != inode.data() + inode.size()) continue;
    rows.push_back(TcpRow{*l, *r, tcp_state_name(*code), node});
  }
  return rows;
}

std::optional<std::uint64_t> socket_inode(std::string_view target) {
  constexpr std::string_view PREFIX = "socket:[";
  // The extra 1 stands for the closing bracket, so at least one character must lie between the
  // brackets: "socket:[]" has 9 characters and is refused.
  if (target.size() <= PREFIX.size() + 1 || target.substr(0, PREFIX.size()) != PREFIX || target.back() != ']') {
    return std::nullopt;
  }
  const std::string_view digits = target.substr(PREFIX.size(), target.size() - PREFIX.size() - 1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace tavro::platform::net
