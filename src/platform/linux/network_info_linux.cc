/*
 * Lists the machine's IPv4 addresses, and its TCP connections with the process behind each. A
 * table row identifies its socket only by inode, so tcp_connections walks the process descriptors
 * once, builds an inode-to-pid map and looks each row up in it. The map is rebuilt on every call.
 * A row whose owner cannot be found stays in the result without a pid.
 */
#include "platform/linux/network_info_linux.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "platform/linux/net_parse.h"

#include "base/file_text.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

bool is_pid_text(const std::string& s) {
  // At most nine digits fit in an int, so std::stoi on an accepted name cannot overflow.
  return !s.empty() && s.size() < 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Socket inode -> pid, from every process whose descriptors we may read (our own user's).
std::unordered_map<std::uint64_t, int> socket_owners(const fs::path& proc) {
  std::unordered_map<std::uint64_t, int> owners;
  std::error_code ec;
  for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_pid_text(name)) continue;
    const int pid = std::stoi(name);
    // Has its own error code, so that a process which has ended, or whose fd directory we may not
    // read, is skipped without stopping the outer walk.
    std::error_code fd_ec;
    for (fs::directory_iterator fd(it->path() / "fd", fd_ec), fd_end; !fd_ec && fd != fd_end; fd.increment(fd_ec)) {
      std::error_code link_ec;
      const fs::path target = fs::read_symlink(fd->path(), link_ec);
      if (link_ec) continue;
      // emplace keeps the first pid found when several processes share one socket, as after a
      // fork.
      if (const auto inode = net::socket_inode(target.string())) owners.emplace(*inode, pid);
    }
  }
  return owners;
}

}  // namespace

Result<std::vector<InterfaceAddress>> LinuxNetworkInfo::ipv4_addresses() const {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return fail(std::string("Interfaces unavailable: ") + std::strerror(errno));
  std::vector<InterfaceAddress> out;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface without an address has a null ifa_addr.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char buf[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (!::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) continue;
    out.push_back(InterfaceAddress{a->ifa_name ? a->ifa_name : "", buf});
  }
  ::freeifaddrs(list);
  return out;
}

Result<std::vector<TcpConnection>> LinuxNetworkInfo::tcp_connections() const {
  const auto v4 = read_file_text(proc_ / "net" / "tcp");
  const auto v6 = read_file_text(proc_ / "net" / "tcp6");
  // One table is enough: a kernel running without IPv6 has no tcp6.
  if (!v4 && !v6) return fail("Connection table unavailable");
  std::vector<net::TcpRow> rows;
  if (v4) rows = net::parse_tcp_table(*v4, false);
  if (v6) {
    auto more = net::parse_tcp_table(*v6, true);
    rows.insert(rows.end(), more.begin(), more.end());
  }
  const auto owners = socket_owners(proc_);
  std::vector<TcpConnection> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    TcpConnection c{std::move(row.local), std::move(row.remote), std::move(row.state), std::nullopt};
    // Inode 0 means no socket, as on connections in TIME_WAIT, so such rows get no pid.
    if (const auto it = owners.find(row.inode); it != owners.end() && row.inode != 0) c.pid = it->second;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace tavro::platform
