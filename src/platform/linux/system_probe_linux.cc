/*
 * Answers questions about the machine from text files under a movable /proc root, from the
 * os-release file and from statvfs, uname and gethostname. The methods share only the two paths
 * set at construction and keep nothing between calls, so each call reads afresh. Extracting values
 * from the text is left to the proc helpers. Figures that cannot be had come back as failures,
 * descriptions as empty strings.
 */
#include "platform/linux/system_probe_linux.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits.h>
#include <sstream>
#include <system_error>

#include "platform/linux/proc_parse.h"

#include "base/file_text.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

LinuxSystemProbe::LinuxSystemProbe(fs::path proc_root, fs::path os_release)
    : proc_(std::move(proc_root)), os_release_(std::move(os_release)) {}

Result<std::vector<ProcessInfo>> LinuxSystemProbe::list_processes() const {
  std::error_code ec;
  fs::directory_iterator it(proc_, ec);
  if (ec) return fail("Process list unavailable: " + ec.message());
  std::vector<int> pids;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // /proc holds other entries besides processes. At most nine digits pass, so the largest value,
    // 999999999, fits an int and std::stoi cannot throw.
    if (all_digits(name) && name.size() < 10) pids.push_back(std::stoi(name));
  }
  // Listing order is pid order, so that equal figures come out the same on every run.
  std::sort(pids.begin(), pids.end());
  std::vector<ProcessInfo> out;
  for (const int pid : pids) {
    const fs::path dir = proc_ / std::to_string(pid);
    const auto status = read_file_text(dir / "status");
    if (!status) continue;  // ended meanwhile or denied
    const auto rss = proc::resident_bytes_from_status(*status);
    if (!rss) continue;  // kernel threads have no memory counters
    std::string name;
    // stat is read only when comm cannot be. If neither gives a name, the process is still listed,
    // with an empty one.
    if (const auto comm = read_file_text(dir / "comm")) {
      name = proc::name_from_comm(*comm);
    } else if (const auto stat = read_file_text(dir / "stat")) {
      name = proc::name_from_stat(*stat).value_or("");
    }
    out.push_back(ProcessInfo{std::move(name), pid, *rss});
  }
  return out;
}

Result<std::int64_t> LinuxSystemProbe::installed_memory() const {
  const auto text = read_file_text(proc_ / "meminfo");
  if (!text) return fail("Memory figures unavailable");
  const auto total = proc::mem_total_from_meminfo(*text);
  if (!total) return fail("Memory figures unavailable");
  return *total;
}

Result<DiskUsage> LinuxSystemProbe::disk_usage(const fs::path& path) const {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return fail(path.string() + ": " + std::strerror(errno));
  // Block counts are in units of f_frsize; f_bsize stands in when that is zero. 1000 blocks of
  // 4096 bytes give 4096000.
  const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  return DiskUsage{static_cast<std::uint64_t>(st.f_blocks) * unit, static_cast<std::uint64_t>(st.f_bfree) * unit};
}

std::string LinuxSystemProbe::os_description() const {
  if (const auto text = read_file_text(os_release_)) {
    std::string name = proc::pretty_name_from_os_release(*text);
    if (!name.empty()) return name;
  }
  struct utsname u {};
  if (::uname(&u) == 0) return u.sysname;
  return {};
}

std::string LinuxSystemProbe::cpu_description() const {
  const auto text = read_file_text(proc_ / "cpuinfo");
  return text ? proc::model_from_cpuinfo(*text) : std::string();
}

std::string LinuxSystemProbe::host_name() const {
  char buf[HOST_NAME_MAX + 1] = {};
  // One byte less than the buffer is offered, so the zeroed last byte still ends a name that was
  // cut.
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

}  // namespace tavro::platform
