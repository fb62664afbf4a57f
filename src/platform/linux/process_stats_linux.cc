#include "platform/linux/process_stats_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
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

// "[pid]/[file]" below the open /proc `root`, read into `buffer`; one read for the usual size.
std::optional<std::string_view> read_at(int root, int pid, const char* file, std::string& buffer) {
  char path[40];
  std::snprintf(path, sizeof path, "%d/%s", pid, file);
  const int fd = ::openat(root, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (buffer.size() < 4096) buffer.resize(4096);
  std::size_t used = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used == buffer.size()) buffer.resize(buffer.size() * 2);
  }
  ::close(fd);
  return std::string_view(buffer.data(), used);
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
  std::sort(pids.begin(), pids.end());

  // Files are opened relative to the open /proc, and each stat line is read with one call into
  // one buffer: this runs for every process of the machine once a second.
  const int root = ::dirfd(dir);
  const double tick = 1.0 / static_cast<double>(units_.ticks_per_second);
  std::vector<ProcessSample> out;
  out.reserve(pids.size());
  std::string buffer;
  std::lock_guard lock(names_mutex_);
  LongNames seen;
  for (const int pid : pids) {
    const auto stat = read_at(root, pid, "stat", buffer);
    if (!stat) continue;  // ended meanwhile
    auto figures = proc::figures_from_stat(*stat);
    if (!figures) continue;
    ProcessSample sample;
    sample.pid = pid;
    sample.start_mark = figures->start_ticks;
    sample.cpu_seconds = static_cast<double>(figures->user_ticks + figures->system_ticks) * tick;
    sample.resident_bytes = figures->resident_pages * units_.page_size;
    sample.name = std::move(figures->name);
    if (sample.name.size() == 15) sample.name = long_name(root, sample, buffer, seen);
    out.push_back(std::move(sample));
  }
  ::closedir(dir);
  long_names_ = std::move(seen);
  return out;
}

// The whole name of a process whose name the kernel cut, from its cmdline. A process keeps its
// program for its life, so the answer is kept while the pid, its start and its cut name stay.
std::string LinuxProcessStats::long_name(int root, const ProcessSample& sample, std::string& buffer,
                                         LongNames& seen) const {
  if (const auto known = long_names_.find(sample.pid);
      known != long_names_.end() && known->second.start_mark == sample.start_mark && known->second.cut == sample.name) {
    return seen.emplace(sample.pid, known->second).first->second.whole;
  }
  std::string whole = sample.name;
  if (const auto cmdline = read_at(root, sample.pid, "cmdline", buffer)) {
    if (auto found = proc::long_name_from_cmdline(*cmdline, sample.name)) whole = std::move(*found);
  }
  seen[sample.pid] = LongName{sample.start_mark, sample.name, whole};
  return whole;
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
