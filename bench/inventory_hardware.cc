// get_hardware_info computed afresh (the record is normally kept after the first call, so every
// run here builds a new query object) side by side with one shell run of
// `lscpu && lsblk -J && cat /sys/class/dmi/id/*`, output read to its end. The two alternate which
// goes first; prints the medians and the ratio (target at most 1.0).
//
//   inventory_hardware [runs, default 21]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/json.h"
#include "diagnostics/inventory.h"
#include "platform/linux/hardware_facts_linux.h"
#include "platform/linux/inventory_linux.h"
#include "platform/linux/linux_platform.h"

// Handed to posix_spawnp so that the shell runs with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Sorts its own copy, so the caller's samples keep their order. An odd count gives the middle
// value (index 10 of 21), an even one the mean of the two middle values. The list must not be
// empty.
double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  const std::size_t n = xs.size();
  return n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2.0;
}

std::size_t run_peer() {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  // Keeps the commands' error messages out of the benchmark's own output.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>("lscpu && lsblk -J && cat /sys/class/dmi/id/*"), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sh", &actions, nullptr, argv, environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::size_t bytes = 0;
  char buf[65536];
  // read returns 0 only once no write end of the pipe is open, so the parent has to close its own
  // copy first or this loop would never end. Draining the pipe also keeps the commands from
  // blocking when it is full.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) bytes += static_cast<std::size_t>(n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number; raising it to 1 leaves each median at least one
  // sample.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  tavro::platform::LinuxPlatform linux_platform;
  auto& os = linux_platform.services();
  tavro::platform::LinuxInventory inventory("/", os.env.home(), os.runner, os.clock);
  tavro::platform::LinuxHardwareFacts adapters;
  std::vector<double> ours, peer;
  std::size_t keys = 0, peer_bytes = 0;
  auto run_ours = [&] {
    // Built before the clock starts, so its construction is not timed. The inventory and adapters
    // behind it are shared by all runs.
    tavro::diagnostics::InventoryQueries queries(inventory, &adapters, os.clock);
    const auto start = Clock::now();
    const tavro::Json record = queries.get_hardware_info();
    ours.push_back(ms_since(start));
    keys = record.size();
  };
  auto run_theirs = [&] {
    const auto start = Clock::now();
    peer_bytes = run_peer();
    peer.push_back(ms_since(start));
  };
  // The shell goes first on even rounds: 11 of the default 21.
  for (int i = 0; i < runs; ++i) {
    if (i % 2) {
      run_ours();
      run_theirs();
    } else {
      run_theirs();
      run_ours();
    }
  }
  const double a = median(ours), b = median(peer);
  std::printf("get_hardware_info (fresh): median %.2f ms (%zu keys)\n", a, keys);
  std::printf("lscpu && lsblk -J && cat /sys/class/dmi/id/*: median %.2f ms (%zu bytes)\n", b, peer_bytes);
  std::printf("ratio %.2f (target at most 1.0)\n", a / b);
  return 0;
}
