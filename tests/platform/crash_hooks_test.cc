#include "platform/crash_hooks.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "base/error_log.h"
#include "base/file_text.h"
#include "base/thread.h"
#include "fakes/temp_dir.h"

namespace tavro::platform {
namespace {

// Deep enough to overflow any thread's stack; the frame's buffer keeps the compiler from
// turning the recursion into a loop.
volatile int g_depth_limit = 1 << 30;  // never reached: the stack ends first
[[gnu::noinline]] int overflow(int depth) {
  volatile char frame[512];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  if (depth >= g_depth_limit) return 0;
  return overflow(depth + 1) + frame[0];
}

// Runs `crash` in a child process with the crash hooks installed and its error log in `log`;
// returns how the child ended.
int crash_in_child(const std::filesystem::path& log, const std::function<void()>& crash) {
  const pid_t child = fork();
  if (child == 0) {
    set_error_log_file(log);
    install_crash_hooks();
    crash();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizer's own handlers report overflows there
#else
constexpr bool kSanitized = false;
#endif

TEST(CrashHooks, AStackOverflowIsLoggedLikeAnyOtherFatalSignalOnEveryThreadOfOurs) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer handles fatal signals itself";
  const struct {
    const char* where;
    std::function<void()> crash;
  } cases[] = {
      {"main thread", [] { overflow(0); }},
      {"thread of ours", [] { start_thread("deep-worker", [] { overflow(0); }).join(); }},
  };
  for (const auto& c : cases) {
    fakes::TempDir dir;
    const auto log = dir / "error.log";
    const int status = crash_in_child(log, c.crash);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.where << ": the child did not crash";
    EXPECT_EQ(WTERMSIG(status), SIGSEGV) << c.where;
    const std::string text = read_file_text(log).value_or("");
    EXPECT_NE(text.find("ERROR tavro: Unhandled: fatal signal 11"), std::string::npos) << c.where << ": " << text;
  }
}

}  // namespace
}  // namespace tavro::platform
