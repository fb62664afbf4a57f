/*
 * Gathers host, system and memory facts from system calls and text files. Each source is read on
 * its own, so one that fails leaves its fields as they were and the rest still get filled.
 */
#include "platform/linux/system_facts_linux.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <climits>

#include "base/file_text.h"
#include "base/text.h"
#include "platform/linux/proc_parse.h"

namespace tavro::platform {

std::optional<std::int64_t> meminfo_bytes(std::string_view meminfo, std::string_view key) {
  for (const std::string& line : split(meminfo, "\n")) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || std::string_view(line).substr(0, colon) != key) continue;
    const std::string_view rest = trim(std::string_view(line).substr(colon + 1));
    std::int64_t kb = 0;
    // Parsing stops at the first non-digit, so "16 kB" gives 16 and the result is 16384.
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kb);
    if (ec != std::errc()) return std::nullopt;
    return kb * 1024;
  }
  return std::nullopt;
}

SystemFacts LinuxSystemFacts::read_system_facts() const {
  SystemFacts facts;
  // The last byte is never handed to gethostname, so the name always ends in a zero.
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) == 0) facts.host_name = host;
  if (const auto text = read_file_text(os_release_)) facts.os_name = proc::pretty_name_from_os_release(*text);
  struct utsname u {};
  if (::uname(&u) == 0) {
    // The kernel's name stands in only when os-release gave none.
    if (facts.os_name.empty()) facts.os_name = u.sysname;
    facts.os_version = u.release;
    facts.machine_type = u.machine;
  }
  if (const auto text = read_file_text(proc_ / "meminfo")) {
    facts.total_memory_bytes = meminfo_bytes(*text, "MemTotal");
    facts.available_memory_bytes = meminfo_bytes(*text, "MemAvailable");
  }
  return facts;
}

}  // namespace tavro::platform
