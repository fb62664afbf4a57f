#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_stats.h"

namespace tavro::platform {

// The units the kernel writes /proc figures in.
struct ProcUnits {
  long ticks_per_second = 100;
  long page_size = 4096;
  static ProcUnits of_system();
};

// Reads /proc below a root that tests may move to a tree of their own.
//
// A live view lists every process once a second, so a listing reads as little as the kernel
// lets it: the files of each process stay open between listings (reading an open /proc file
// costs a fraction of finding and opening it); the folder of processes is read again only when
// a process or thread has been started since (the last pid of /proc/loadavg moved); and a
// single-threaded process whose run time (schedstat, a few numbers) has not moved keeps its last
// figures instead of having its stat line (some fifty figures the kernel writes out) read again.
// The tables are kept from one listing to the next, so a steady listing allocates nothing per
// process.
class LinuxProcessStats final : public ProcessStats {
 public:
  explicit LinuxProcessStats(std::filesystem::path proc_root = "/proc", ProcUnits units = ProcUnits::of_system());
  ~LinuxProcessStats() override;
  LinuxProcessStats(const LinuxProcessStats&) = delete;
  LinuxProcessStats& operator=(const LinuxProcessStats&) = delete;

  Result<std::vector<ProcessSample>> list_processes() const override;
  Result<NetworkCounters> read_network_counters() const override;
  Result<std::chrono::system_clock::time_point> read_boot_time() const override;
  int own_pid() const override;

 private:
  // A process of the last listing, with its files still open (-1 where a file is not kept).
  struct Tracked {
    int pid = 0;
    int stat_fd = -1;
    int sched_fd = -1;  // schedstat
    std::uint64_t threads = 0;
    std::optional<std::uint64_t> run_ns;  // of its main thread, from schedstat
    std::string cut_name;      // the name as the kernel keeps it
    ProcessSample sample;
  };
  bool refresh(int root, Tracked& t, std::string& buffer) const;
  bool read_stat(int root, Tracked& t, std::string& buffer) const;
  bool track_new(int root, int pid, Tracked& t, std::string& buffer) const;
  void close_files(Tracked& t) const;
  std::optional<std::uint64_t> run_time(const Tracked& t, std::string& buffer) const;
  std::optional<std::uint64_t> last_pid() const;

  std::filesystem::path proc_;
  ProcUnits units_;
  // How many files stay open between listings (a share of this process's file limit).
  std::size_t max_open_ = 0;
  mutable std::mutex mutex_;  // the tables below, and one listing at a time
  mutable std::vector<Tracked> tracked_;  // by pid
  mutable std::vector<Tracked> next_;
  mutable std::vector<int> pids_;
  mutable std::string buffer_;
  mutable std::size_t open_ = 0;
  mutable std::optional<std::uint64_t> listed_at_pid_;  // the last pid when the folder was last read
};

}  // namespace tavro::platform
