// Runs a program and writes its wall time, from the start of the process to its end, to
// descriptor 3 as "<nanoseconds>\n"; the program's own output and exit status pass through.
// The benchmarks time both sides' processes with it, so that what starting a process costs the
// script that runs the benchmark is counted for neither.
//
//   process_timer PROGRAM [ARGS...]     (descriptor 3 open for writing)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

extern char** environ;

namespace {

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: process_timer PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 3);  // the program never sees the timing's pipe
  pid_t pid = 0;
  const long long start = now_ns();
  const int failed = posix_spawnp(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  if (failed != 0) {
    std::fprintf(stderr, "process_timer: cannot run %s: %s\n", argv[1], std::strerror(failed));
    return 127;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const long long elapsed = now_ns() - start;
  const std::string line = std::to_string(elapsed) + "\n";
  if (write(3, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::fputs("process_timer: descriptor 3 is not open for writing\n", stderr);
    return 2;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
