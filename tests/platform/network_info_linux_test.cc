/*
 * Checks how the kernel's TCP tables become readable connections and how each one is matched to
 * its process. The parser is tested on table text first. LinuxNetworkInfo then reads the same text
 * below a made-up proc folder, where links in the fd folders tie socket inodes to process numbers.
 * Interface addresses come from the real machine, and memory and system name from files written
 * for the test.
 */
#include "platform/linux/network_info_linux.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/temp_dir.h"
#include "platform/linux/net_parse.h"
#include "platform/linux/system_facts_linux.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* TCP4 =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:0277 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 15001 1 0 100 0 0 10 0\n"
    "   1: 0500000A:C350 22D8B85D:01BB 01 00000000:00000000 02:000A7B2C 00000000  1000        0 15002 2 0 20 4 30 10 -1\n"
    "   2: garbage line\n"
    "   3: 0500000A:C351 0900000A:0050 06 00000000:00000000 03:00001770 00000000     0        0 0 3 0\n";

// An IPv6 address is four such 32-bit words, each with its own bytes reversed: B80D0120 reads 20
// 01 0D B8, the start of 2001:db8. The second row carries IPv4 addresses behind the FFFF0000 word.
constexpr const char* TCP6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:0277 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000     0        0 16001 1 0 100 0 0 10 0\n"
    "   1: 0000000000000000FFFF00000500000A:C352 0000000000000000FFFF00000900000A:01BB 01 00000000:00000000 "
    "00:00000000 00000000  1000        0 16002 1 0 20 4 30 10 -1\n"
    "   2: B80D0120000000000000000001000000:1F90 B80D0120000000000000000002000000:D431 08 00000000:00000000 "
    "00:00000000 00000000  1000        0 16003 1 0 20 4 30 10 -1\n";

TEST(NetParse, TableRowsAddressesAndStates) {
  const auto v4 = net::parse_tcp_table(TCP4, false);
  // The garbage row is dropped and the row after it is still read, so index 2 is the row numbered
  // 3 in the text.
  ASSERT_EQ(v4.size(), 3u);
  EXPECT_EQ(v4[0].local, "127.0.0.1:631");
  EXPECT_EQ(v4[0].state, "LISTENING");
  EXPECT_EQ(v4[1].local, "10.0.0.5:50000");
  EXPECT_EQ(v4[1].remote, "93.184.216.34:443");
  EXPECT_EQ(v4[1].state, "ESTABLISHED");
  EXPECT_EQ(v4[1].inode, 15002u);
  EXPECT_EQ(v4[2].state, "TIME_WAIT");

  const auto v6 = net::parse_tcp_table(TCP6, true);
  ASSERT_EQ(v6.size(), 3u);
  EXPECT_EQ(v6[0].local, "[::1]:631");
  EXPECT_EQ(v6[1].local, "10.0.0.5:50002");  // IPv4-mapped, written as IPv4
  EXPECT_EQ(v6[1].remote, "10.0.0.9:443");
  EXPECT_EQ(v6[2].local, "[2001:db8::1]:8080");
  EXPECT_EQ(v6[2].state, "CLOSE_WAIT");

  EXPECT_EQ(net::socket_inode("socket:[15002]"), 15002u);
  EXPECT_FALSE(net::socket_inode("pipe:[15002]"));
  EXPECT_FALSE(net::socket_inode("socket:[]"));
  // A state number outside the known ones still gets a printable name.
  EXPECT_EQ(net::tcp_state_name(0x42), "UNKNOWN");
}

TEST(LinuxNetworkInfo, ConnectionsCarryTheOwningProcess) {
  fakes::TempDir proc;
  fakes::write_text_file(proc / "net/tcp", TCP4);
  fakes::write_text_file(proc / "net/tcp6", TCP6);
  fs::create_directories(proc / "4242/fd");
  // The target does not exist as a file, just as in the real proc folder. The inode is in the text
  // of the link, so the link must be read and not followed.
  fs::create_symlink("socket:[15002]", proc / "4242/fd/7");
  fs::create_symlink("/dev/null", proc / "4242/fd/0");
  fs::create_directories(proc / "77/fd");
  fs::create_symlink("socket:[16003]", proc / "77/fd/3");

  const auto table = LinuxNetworkInfo(proc.path()).tcp_connections();
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 6u);
  EXPECT_EQ((*table)[1].pid, 4242);
  // The rows of tcp6 follow the three of tcp, so index 5 is the last IPv6 row, with inode 16003.
  EXPECT_EQ((*table)[5].pid, 77);
  EXPECT_FALSE((*table)[0].pid);
  EXPECT_FALSE((*table)[2].pid);  // inode 0: a socket in TIME_WAIT has no owner

  fakes::TempDir empty;
  // With neither table to read the call fails, which differs from an empty list of connections.
  EXPECT_FALSE(LinuxNetworkInfo(empty.path()).tcp_connections());
}

TEST(LinuxNetworkInfo, InterfaceAddressesAreDotted) {
  const auto list = LinuxNetworkInfo().ipv4_addresses();
  ASSERT_TRUE(list) << list.error().message;
  // An empty list passes, since a machine may have no address to show.
  for (const auto& a : *list) {
    EXPECT_FALSE(a.adapter.empty());
    EXPECT_EQ(std::count(a.address.begin(), a.address.end(), '.'), 3) << a.address;
  }
}

TEST(LinuxSystemFacts, MemoryAndOsFromTheirFiles) {
  fakes::TempDir root;
  fakes::write_text_file(root / "proc/meminfo", "MemTotal:       16314392 kB\nMemFree:  100 kB\nMemAvailable:    8000000 kB\n");
  fakes::write_text_file(root / "os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  const SystemFacts facts = LinuxSystemFacts(root / "proc", root / "os-release").read_system_facts();
  EXPECT_EQ(facts.os_name, "Debian GNU/Linux 12 (bookworm)");
  // Widened before multiplying, because 16314392 * 1024 = 16705937408 does not fit in 32 bits.
  EXPECT_EQ(facts.total_memory_bytes, std::int64_t{16314392} * 1024);
  EXPECT_EQ(facts.available_memory_bytes, std::int64_t{8000000} * 1024);
  // No file written above holds these two, so they have to come from the running system; their
  // values vary and only their presence is checked.
  EXPECT_FALSE(facts.os_version.empty());
  EXPECT_FALSE(facts.machine_type.empty());

  const SystemFacts missing = LinuxSystemFacts(root / "nowhere", root / "nowhere").read_system_facts();
  // Unreadable memory stays unset, so it cannot be mistaken for a machine with 0 bytes.
  EXPECT_FALSE(missing.total_memory_bytes);
  EXPECT_FALSE(missing.os_name.empty());  // falls back to the kernel's name
}

}  // namespace
}  // namespace tavro::platform
