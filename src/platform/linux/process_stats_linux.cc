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
  for (Tracked& t : tracked_) close_files(t);
}

void LinuxProcessStats::close_files(Tracked& t) const {
  for (int* fd : {&t.stat_fd, &t.sched_fd}) {
    if (*fd < 0) continue;
    ::close(*fd);
    *fd = -1;
    --open_;
  }
}

// The pid the kernel gave out last (the last field of /proc/loadavg); absent when unreadable.
std::optional<std::uint64_t> LinuxProcessStats::last_pid() const {
  char text[128];
  const int fd = ::open((proc_ / "loadavg").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string_view line(text, static_cast<std::size_t>(n));
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  const std::size_t space = line.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::uint64_t pid = 0;
  const auto [ptr, ec] = std::from_chars(line.data() + space + 1, line.data() + line.size(), pid);
  if (ec != std::errc() || ptr != line.data() + line.size()) return std::nullopt;
  return pid;
}

// The stat line of the process, into its record: from its open file, else from a fresh open.
// False when the process has ended.
bool LinuxProcessStats::read_stat(int root, Tracked& t, std::string& buffer) const {
  std::optional<std::string_view> text;
  if (t.stat_fd >= 0) {
    text = read_whole(t.stat_fd, buffer);
  } else {
    text = read_at(root, t.pid, "stat", buffer);
  }
  if (!text) return false;
  auto figures = proc::figures_from_stat(*text);
  if (!figures) return false;
  // An open file stays tied to its process, so a changed start means a fresh open found a new
  // process under the pid.
  if (t.sample.start_mark != 0 && figures->start_ticks != t.sample.start_mark) return false;
  const double tick = 1.0 / static_cast<double>(units_.ticks_per_second);
  t.sample.pid = t.pid;
  t.sample.start_mark = figures->start_ticks;
  t.sample.parent_pid = figures->parent_pid;
  t.sample.cpu_seconds = static_cast<double>(figures->user_ticks + figures->system_ticks) * tick;
  t.sample.resident_bytes = figures->resident_pages * units_.page_size;
  t.threads = figures->threads;
  if (figures->name != t.cut_name || t.sample.name.empty()) {
    t.cut_name = std::move(figures->name);
    t.sample.name = t.cut_name;
    // The kernel keeps 15 bytes of a name; the program's file name in cmdline has it whole.
    if (t.cut_name.size() == 15) {
      if (const auto cmdline = read_at(root, t.pid, "cmdline", buffer)) {
        if (auto whole = proc::long_name_from_cmdline(*cmdline, t.cut_name)) t.sample.name = std::move(*whole);
      }
    }
  }
  // A single-threaded process can be checked cheaply from now on.
  if (t.threads == 1 && t.sched_fd < 0 && open_ < max_open_) {
    t.sched_fd = open_at(root, t.pid, "schedstat");
    open_ += static_cast<std::size_t>(t.sched_fd >= 0);
    t.run_ns = run_time(t, buffer);
  }
  return true;
}

// The run time of a process's main thread so far, in ns, from its open schedstat.
std::optional<std::uint64_t> LinuxProcessStats::run_time(const Tracked& t, std::string& buffer) const {
  if (t.sched_fd < 0) return std::nullopt;
  const auto text = read_whole(t.sched_fd, buffer);
  if (!text) return std::nullopt;
  std::uint64_t ns = 0;
  const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), ns);
  if (ec != std::errc()) return std::nullopt;
  return ns;
}

bool LinuxProcessStats::track_new(int root, int pid, Tracked& t, std::string& buffer) const {
  t = Tracked{};
  t.pid = pid;
  if (open_ < max_open_) {
    t.stat_fd = open_at(root, pid, "stat");
    if (t.stat_fd < 0) return false;  // ended meanwhile
    ++open_;
  }
  if (!read_stat(root, t, buffer)) {
    close_files(t);
    return false;
  }
  return true;
}

// This listing's figures of a process of the last one; false when it has ended.
bool LinuxProcessStats::refresh(int root, Tracked& t, std::string& buffer) const {
  if (t.threads == 1 && t.sched_fd >= 0) {
    const auto run_ns = run_time(t, buffer);
    if (!run_ns) return false;  // ended
    // Its one thread has not run since: it used no processor time, and it cannot have started a
    // second thread either (only a running thread starts one), so the figures stand. A thread it
    // started shows in the stat line read once the run time moved, and from then on that line is
    // read every time.
    if (t.run_ns && *run_ns == *t.run_ns) return true;
    t.run_ns = run_ns;
  }
  return read_stat(root, t, buffer);
}

Result<std::vector<ProcessSample>> LinuxProcessStats::list_processes() const {
  DIR* dir = ::opendir(proc_.c_str());
  if (!dir) return fail("Process list unavailable: " + std::string(std::strerror(errno)));
  const int root = ::dirfd(dir);
  std::lock_guard lock(mutex_);

  // The folder of processes is read only when something was started since the last reading.
  const auto last = last_pid();
  const bool relist = !last || !listed_at_pid_ || *last != *listed_at_pid_;
  pids_.clear();
  if (relist) {
    while (const dirent* entry = ::readdir(dir)) {
      if (const auto pid = pid_of(entry->d_name)) pids_.push_back(*pid);
    }
    std::sort(pids_.begin(), pids_.end());
    listed_at_pid_ = last;
  } else {
    for (const Tracked& t : tracked_) pids_.push_back(t.pid);
  }

  std::string& buffer = buffer_;
  next_.clear();
  next_.reserve(pids_.size());
  std::size_t j = 0;
  for (const int pid : pids_) {
    while (j < tracked_.size() && tracked_[j].pid < pid) close_files(tracked_[j++]);  // ended
    if (j < tracked_.size() && tracked_[j].pid == pid) {
      Tracked& t = tracked_[j++];
      if (refresh(root, t, buffer)) {
        next_.push_back(std::move(t));
      } else {
        close_files(t);
      }
      continue;
    }
    next_.emplace_back();
    if (!track_new(root, pid, next_.back(), buffer)) next_.pop_back();
  }
  while (j < tracked_.size()) close_files(tracked_[j++]);
  ::closedir(dir);
  tracked_.swap(next_);
  next_.clear();

  std::vector<ProcessSample> out;
  out.reserve(tracked_.size());
  for (const Tracked& t : tracked_) out.push_back(t.sample);
  return out;
}

int LinuxProcessStats::own_pid() const { return static_cast<int>(::getpid()); }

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
