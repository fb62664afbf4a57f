#include "platform/linux/process_stats_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "platform/linux/metrics_parse.h"
#include "platform/linux/proc_parse.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

// One open and read per file: this runs for every process once a second, so it avoids the
// stream machinery. The files of /proc are small; a stat line stays well below the first chunk.
std::optional<std::string> read_small(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::optional<int> pid_of(const char* name) {
  int pid = 0;
  const char* end = name + std::strlen(name);
  const auto [ptr, ec] = std::from_chars(name, end, pid);
  if (ec != std::errc() || ptr != end || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

ProcUnits ProcUnits::of_system() {
  ProcUnits units;
  if (const long ticks = ::sysconf(_SC_CLK_TCK); ticks > 0) units.ticks_per_second = ticks;
  if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) units.page_size = page;
  return units;
}

LinuxProcessStats::LinuxProcessStats(fs::path proc_root, ProcUnits units) : proc_(std::move(proc_root)), units_(units) {}

Result<std::vector<ProcessSample>> LinuxProcessStats::list_processes() const {
  DIR* dir = ::opendir(proc_.c_str());
  if (!dir) return fail("Process list unavailable: " + std::string(std::strerror(errno)));
  std::vector<int> pids;
  while (const dirent* entry = ::readdir(dir)) {
    if (const auto pid = pid_of(entry->d_name)) pids.push_back(*pid);
  }
  ::closedir(dir);
  std::sort(pids.begin(), pids.end());

  const std::string root = proc_.string() + "/";
  const double tick = 1.0 / static_cast<double>(units_.ticks_per_second);
  std::vector<ProcessSample> out;
  out.reserve(pids.size());
  for (const int pid : pids) {
    const std::string dir_path = root + std::to_string(pid);
    const auto stat = read_small(dir_path + "/stat");
    if (!stat) continue;  // ended meanwhile
    auto figures = proc::figures_from_stat(*stat);
    if (!figures) continue;
    ProcessSample sample;
    sample.pid = pid;
    sample.start_mark = figures->start_ticks;
    sample.cpu_seconds = static_cast<double>(figures->user_ticks + figures->system_ticks) * tick;
    sample.resident_bytes = figures->resident_pages * units_.page_size;
    sample.name = std::move(figures->name);
    if (sample.name.size() == 15) {
      if (const auto cmdline = read_small(dir_path + "/cmdline")) {
        if (auto whole = proc::long_name_from_cmdline(*cmdline, sample.name)) sample.name = std::move(*whole);
      }
    }
    out.push_back(std::move(sample));
  }
  return out;
}

Result<NetworkCounters> LinuxProcessStats::read_network_counters() const {
  const fs::path path = proc_ / "net/dev";
  const auto text = read_small(path.string());
  if (!text) return fail("cannot read " + path.string());
  const auto counters = metrics::network_from_net_dev(*text);
  if (!counters) return fail("no interfaces in " + path.string());
  return *counters;
}

Result<std::chrono::system_clock::time_point> LinuxProcessStats::read_boot_time() const {
  const fs::path path = proc_ / "stat";
  const auto text = read_small(path.string());
  if (!text) return fail("cannot read " + path.string());
  const auto seconds = metrics::boot_time_from_stat(*text);
  if (!seconds) return fail("no btime in " + path.string());
  return std::chrono::system_clock::time_point{std::chrono::seconds{*seconds}};
}

}  // namespace tavro::platform
