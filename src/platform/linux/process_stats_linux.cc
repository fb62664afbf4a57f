#include "platform/linux/process_stats_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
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

// The whole file behind `fd`, from its start, into `buffer`; one read for the usual size. A
// /proc file read from offset 0 shows the figures of that moment. Nothing when the read fails
// or finds nothing (the process has ended).
std::optional<std::string_view> read_whole(int fd, std::string& buffer) {
  if (buffer.size() < 4096) buffer.resize(4096);
  std::size_t used = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer.data() + used, buffer.size() - used, static_cast<off_t>(used));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    // A /proc file hands over all it has while there is room, and each read past the start
    // makes the kernel write the whole file again: a read that left room was the last.
    if (used < buffer.size()) break;
    buffer.resize(buffer.size() * 2);
  }
  if (used == 0) return std::nullopt;
  return std::string_view(buffer.data(), used);
}

int open_at(int root, int pid, const char* file) {
  char path[40];
  std::snprintf(path, sizeof path, "%d/%s", pid, file);
  return ::openat(root, path, O_RDONLY | O_CLOEXEC);
}

// "[pid]/[file]" below the open /proc `root`, read into `buffer`.
std::optional<std::string_view> read_at(int root, int pid, const char* file, std::string& buffer) {
  const int fd = open_at(root, pid, file);
  if (fd < 0) return std::nullopt;
  const auto text = read_whole(fd, buffer);
  ::close(fd);
  return text;
}

// A quarter of the soft limit on open files, so that the rest of the program keeps plenty.
std::size_t open_file_allowance() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
  return static_cast<std::size_t>(limit.rlim_cur / 4);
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

LinuxProcessStats::LinuxProcessStats(fs::path proc_root, ProcUnits units)
    : proc_(std::move(proc_root)), units_(units), max_open_(open_file_allowance()) {}

LinuxProcessStats::~LinuxProcessStats() {
  for (const auto& [pid, fd] : stat_files_) ::close(fd);
}

// The stat line of `pid`: from its file kept open since the last listing when there is one,
// else from a fresh open, kept for the next listing while the allowance lasts.
std::optional<std::string_view> LinuxProcessStats::read_stat(int root, int pid, std::string& buffer,
                                                             std::unordered_map<int, int>& kept) const {
  if (const auto open = stat_files_.find(pid); open != stat_files_.end()) {
    const int fd = open->second;
    stat_files_.erase(open);
    if (const auto text = read_whole(fd, buffer)) {
      kept.emplace(pid, fd);
      return text;
    }
    ::close(fd);  // that process has ended; the pid may belong to a new one
  }
  const int fd = open_at(root, pid, "stat");
  if (fd < 0) return std::nullopt;
  const auto text = read_whole(fd, buffer);
  if (text && kept.size() < max_open_) {
    kept.emplace(pid, fd);
  } else {
    ::close(fd);
  }
  return text;
}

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
  std::lock_guard lock(mutex_);
  LongNames seen;
  std::unordered_map<int, int> kept;
  kept.reserve(pids.size());
  for (const int pid : pids) {
    const auto stat = read_stat(root, pid, buffer, kept);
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
  for (const auto& [pid, fd] : stat_files_) ::close(fd);  // processes that have ended
  stat_files_ = std::move(kept);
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
