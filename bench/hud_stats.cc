// One HUD refresh (get_stats over every process of the machine, turned into the JSON text the
// page receives) side by side with `ps -e -o pid,comm,rss,%cpu` run to its end, for
// bench/hud_stats.mjs. The two alternate which goes first; prints medians and the ratio.
//
//   hud_stats [runs, default 15]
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
#include "monitor/hud_api.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/process_stats_linux.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  const std::size_t n = xs.size();
  return n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2.0;
}

// Runs ps with its output read to the end, as a caller would; returns its line count.
int run_ps() {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char* argv[] = {const_cast<char*>("ps"), const_cast<char*>("-e"), const_cast<char*>("-o"),
                  const_cast<char*>("pid,comm,rss,%cpu"), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ps", &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "cannot start ps\n");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  int lines = 0;
  char buf[65536];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) lines += static_cast<int>(std::count(buf, buf + n, '\n'));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "ps failed\n");
    std::exit(1);
  }
  return lines - 1;  // header
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  tavro::platform::LinuxPlatform platform;
  const tavro::platform::LinuxProcessStats stats;
  tavro::monitor::MonitorHudAPI hud({platform.metrics(), platform.probe(), stats, platform.services().clock});

  // Untimed first round: the HUD's first poll only sets its baselines, and both warm the caches.
  hud.get_stats();
  run_ps();

  std::vector<double> tavro_ms;
  std::vector<double> ps_ms;
  std::size_t text_bytes = 0;
  int ps_rows = 0;
  const auto time_tavro = [&] {
    const auto start = Clock::now();
    const std::string text = tavro::to_json_text(hud.get_stats());
    tavro_ms.push_back(ms_since(start));
    text_bytes = text.size();
    if (text.find("\"error\"") != std::string::npos) {
      std::fprintf(stderr, "get_stats failed: %s\n", text.c_str());
      std::exit(1);
    }
  };
  const auto time_ps = [&] {
    const auto start = Clock::now();
    ps_rows = run_ps();
    ps_ms.push_back(ms_since(start));
  };
  for (int i = 0; i < runs; ++i) {
    if (i % 2) {
      time_ps();
      time_tavro();
    } else {
      time_tavro();
      time_ps();
    }
  }
  const auto listed = stats.list_processes();
  const std::size_t processes = listed ? listed->size() : 0;
  const double tavro = median(tavro_ms);
  const double ps = median(ps_ms);
  std::printf("processes: %zu listed by tavro, %d by ps\n", processes, ps_rows);
  std::printf("tavro get_stats  %.2f ms   (median of %d; one call in a running process, %zu bytes of JSON)\n", tavro,
              runs, text_bytes);
  std::printf("ps -e -o ...     %.2f ms   (median of %d; whole process, output read to the end)\n", ps, runs);
  std::printf("ratio tavro/ps %.2f   (target: at most 0.50)\n", tavro / ps);
  return 0;
}
