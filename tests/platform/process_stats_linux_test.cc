#include "platform/linux/process_stats_linux.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>

#include "fakes/temp_dir.h"
#include "platform/linux/metrics_parse.h"
#include "platform/linux/proc_parse.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

// A /proc/[pid]/stat line: the fields after the name up to rsslim, with the given CPU ticks,
// start and resident pages. Priority and nice are negative, as for a real-time task.
std::string stat_line(int pid, const std::string& name, int utime, int stime, long start, long rss, int threads = 4) {
  return std::to_string(pid) + " (" + name + ") S 1 " + std::to_string(pid) + " " + std::to_string(pid) +
         " 0 -1 4194560 1200 0 3 0 " + std::to_string(utime) + " " + std::to_string(stime) + " 0 0 -2 -5 " +
         std::to_string(threads) + " 0 " +
         std::to_string(start) + " 987654321 " + std::to_string(rss) + " 18446744073709551615 1 1 0 0 0 0 0\n";
}

TEST(ProcStatFigures, ReadsTimesStartAndMemory) {
  const auto f = proc::figures_from_stat(stat_line(42, "Web Content (x) )", 250, 150, 98765, 2048));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->name, "Web Content (x) )");  // up to the last parenthesis
  EXPECT_EQ(f->user_ticks, 250u);
  EXPECT_EQ(f->system_ticks, 150u);
  EXPECT_EQ(f->start_ticks, 98765u);
  EXPECT_EQ(f->resident_pages, 2048);

  const char* broken[] = {"", "42 (short) S 1 2 3\n", "42 no name S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22\n",
                          "42 (x) S 1 1 1 0 -1 0 0 0 0 0 ab 1 0 0 20 0 1 0 5 100 7 0\n"};
  for (const char* text : broken) EXPECT_FALSE(proc::figures_from_stat(text)) << text;
}

TEST(ProcStatFigures, LongNameFromCommandLine) {
  struct Case {
    std::string cmdline;
    std::string comm;
    std::optional<std::string> name;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"/usr/libexec/gnome-shell-calendar-server\0--flag\0"s, "gnome-shell-cal", "gnome-shell-calendar-server"},
      {"evolution-addressbook-factory\0"s, "evolution-addre", "evolution-addressbook-factory"},
      {"/usr/bin/bash\0"s, "bash", std::nullopt},                          // comm was not cut
      {"sshd: tester@pts/0\0"s, "sshd-session-ab", std::nullopt},          // rewritten command line
      {""s, "kworker/u16:2-e", std::nullopt},                              // kernel thread
      {"/opt/gnome-shell-cal\0"s, "gnome-shell-cal", std::nullopt},  // just as long: nothing to add
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(proc::long_name_from_cmdline(cases[i].cmdline, cases[i].comm), cases[i].name) << "case " << i;
  }
}

TEST(NetDev, SumsEveryInterface) {
  const char* text =
      "Inter-|   Receive                                                |  Transmit\n"
      " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
      "    lo:    1000      10    0    0    0     0          0         0     1000      10    0    0    0     0       0          0\n"
      "  eth0:123456789012 200 0 0 0 0 0 0 98765 150 0 0 0 0 0 0\n"
      " wlan0: 500 5 0 0 0 0 0 0 700 7 0 0 0 0 0 0\n";
  const auto counters = metrics::network_from_net_dev(text);
  ASSERT_TRUE(counters);
  EXPECT_EQ(counters->bytes_received, 1000u + 123456789012u + 500u);
  EXPECT_EQ(counters->bytes_sent, 1000u + 98765u + 700u);
  EXPECT_FALSE(metrics::network_from_net_dev("Inter-|   Receive\n face |bytes\n"));
  EXPECT_FALSE(metrics::network_from_net_dev("eth0: 1 2 3\n"));
}

TEST(BootTime, FromProcStat) {
  EXPECT_EQ(metrics::boot_time_from_stat("cpu 1 2 3 4 5\nbtime 1700000000\nprocesses 5\n"), 1700000000);
  EXPECT_FALSE(metrics::boot_time_from_stat("cpu 1 2 3 4 5\n"));
  EXPECT_FALSE(metrics::boot_time_from_stat("btime soon\n"));
}

TEST(LinuxProcessStats, ReadsALaidOutProc) {
  fakes::TempDir tmp;
  const fs::path proc = tmp / "proc";
  fakes::write_text_file(proc / "1/stat", stat_line(1, "systemd", 250, 150, 3, 3000));
  fakes::write_text_file(proc / "12/stat", stat_line(12, "gnome-shell-cal", 5, 5, 900, 10));
  fakes::write_text_file(proc / "12/cmdline", std::string("/usr/libexec/gnome-shell-calendar-server\0", 42));
  fakes::write_text_file(proc / "7/stat", stat_line(7, "kworker/0:1", 0, 30, 20, 0));
  fs::create_directories(proc / "13");  // ended between the listing and the read
  fakes::write_text_file(proc / "self/stat", stat_line(99, "self", 0, 0, 0, 0));
  fakes::write_text_file(proc / "net/dev", "h\nh\n lo: 10 0 0 0 0 0 0 0 20 0 0 0 0 0 0 0\n");
  fakes::write_text_file(proc / "stat", "cpu 1 2 3 4 5\nbtime 1700000000\n");

  const LinuxProcessStats stats(proc, ProcUnits{100, 4096});
  const auto list = stats.list_processes();
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 3u);
  const ProcessSample& init = (*list)[0];
  EXPECT_EQ(init.pid, 1);
  EXPECT_EQ(init.name, "systemd");
  EXPECT_EQ(init.cpu_seconds, 4.0);
  EXPECT_EQ(init.resident_bytes, 3000 * 4096);
  EXPECT_EQ(init.start_mark, 3u);
  EXPECT_EQ((*list)[1].pid, 7);
  EXPECT_EQ((*list)[1].resident_bytes, 0);
  EXPECT_EQ((*list)[2].name, "gnome-shell-calendar-server");

  const auto net = stats.read_network_counters();
  ASSERT_TRUE(net);
  EXPECT_EQ(net->bytes_received, 10u);
  EXPECT_EQ(net->bytes_sent, 20u);
  const auto boot = stats.read_boot_time();
  ASSERT_TRUE(boot);
  EXPECT_EQ(boot->time_since_epoch(), std::chrono::seconds{1700000000});

  const LinuxProcessStats missing(tmp / "nowhere");
  EXPECT_FALSE(missing.list_processes());
  EXPECT_FALSE(missing.read_network_counters());
  EXPECT_FALSE(missing.read_boot_time());
}

TEST(LinuxProcessStats, SeesThisProcessOnTheRealSystem) {
  const LinuxProcessStats stats;
  const auto list = stats.list_processes();
  ASSERT_TRUE(list) << list.error().message;
  const int self = static_cast<int>(::getpid());
  const auto it = std::find_if(list->begin(), list->end(), [&](const ProcessSample& p) { return p.pid == self; });
  ASSERT_NE(it, list->end());
  EXPECT_EQ(it->name, "platform_tests");
  EXPECT_GT(it->resident_bytes.value_or(0), 0);
  EXPECT_TRUE(it->cpu_seconds);
  EXPECT_TRUE(stats.read_network_counters());
  const auto boot = stats.read_boot_time();
  ASSERT_TRUE(boot);
  EXPECT_LT(*boot, std::chrono::system_clock::now());
}

// What a listing reads again: the folder only after a start (the last pid of loadavg moved), the
// stat line of a single-threaded process only when its run time moved, a busy or many-threaded
// one's every time.
TEST(LinuxProcessStats, ListingsReadOnlyWhatChanged) {
  fakes::TempDir tmp;
  const fs::path proc = tmp / "proc";
  const auto process = [&](int pid, int ticks, int threads, const char* run_ns) {
    fakes::write_text_file(proc / std::to_string(pid) / "stat", stat_line(pid, "p" + std::to_string(pid), ticks, 0, 5, 1, threads));
    fakes::write_text_file(proc / std::to_string(pid) / "schedstat", std::string(run_ns) + " 0 1\n");
    for (int t = 0; t < threads; ++t) fs::create_directories(proc / std::to_string(pid) / "task" / std::to_string(pid + t));
  };
  process(10, 100, 1, "5000");  // one thread
  process(20, 100, 3, "5000");  // three threads: its main thread's run time says nothing of the others
  fakes::write_text_file(proc / "loadavg", "0.00 0.00 0.00 1/100 20\n");
  const LinuxProcessStats stats(proc, ProcUnits{100, 4096});
  const auto cpu_of = [&](int pid) {
    const auto list = stats.list_processes();
    EXPECT_TRUE(list);
    for (const auto& p : *list)
      if (p.pid == pid) return p.cpu_seconds.value_or(-1);
    return -2.0;
  };
  ASSERT_EQ(cpu_of(10), 1.0);

  // The figures move but the run time does not: the single-threaded one keeps its last figures.
  fakes::write_text_file(proc / "10/stat", stat_line(10, "p10", 300, 0, 5, 1, 1));
  fakes::write_text_file(proc / "20/stat", stat_line(20, "p20", 300, 0, 5, 1, 3));
  EXPECT_EQ(cpu_of(10), 1.0);
  EXPECT_EQ(cpu_of(20), 3.0);
  // Its run time moved: read again.
  fakes::write_text_file(proc / "10/schedstat", "9000 0 2\n");
  EXPECT_EQ(cpu_of(10), 3.0);
  // It starts a second thread (running to do so): read every time from now on, though the main
  // thread's run time stands still again.
  fs::create_directories(proc / "10/task/11");
  fakes::write_text_file(proc / "10/schedstat", "9500 0 3\n");
  fakes::write_text_file(proc / "10/stat", stat_line(10, "p10", 400, 0, 5, 1, 2));
  EXPECT_EQ(cpu_of(10), 4.0);
  fakes::write_text_file(proc / "10/stat", stat_line(10, "p10", 600, 0, 5, 1, 2));
  EXPECT_EQ(cpu_of(10), 6.0);

  // A new process is found once the last pid given out has moved.
  process(30, 700, 1, "1");
  EXPECT_EQ(cpu_of(30), -2.0);
  fakes::write_text_file(proc / "loadavg", "0.00 0.00 0.00 1/100 30\n");
  EXPECT_EQ(cpu_of(30), 7.0);
}

std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Stat files stay open from one listing to the next: each listing must still show the figures
// of that moment, drop a process that has ended, and leave no descriptor behind.
TEST(LinuxProcessStats, ListingsAgainShowFreshFiguresAndForgetEndedProcesses) {
  const std::size_t before = open_descriptors();
  {
    const LinuxProcessStats stats;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::pause();
      ::_exit(0);
    }
    const auto find = [](const std::vector<ProcessSample>& list, int pid) {
      return std::find_if(list.begin(), list.end(), [&](const ProcessSample& p) { return p.pid == pid; });
    };
    const int self = static_cast<int>(::getpid());
    const auto first = stats.list_processes();
    ASSERT_TRUE(first);
    ASSERT_NE(find(*first, child), first->end());
    const double cpu_before = find(*first, self)->cpu_seconds.value_or(0);

    // Burn a little CPU time of our own, so that the second listing has to show more of it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(120);
    volatile std::uint64_t spin = 0;
    while (std::chrono::steady_clock::now() < until) spin = spin + 1;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    const auto second = stats.list_processes();
    ASSERT_TRUE(second);
    EXPECT_EQ(find(*second, child), second->end());
    ASSERT_NE(find(*second, self), second->end());
    EXPECT_GT(find(*second, self)->cpu_seconds.value_or(0), cpu_before);
    EXPECT_GT(open_descriptors(), before);  // the files are kept for the next listing
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace tavro::platform
