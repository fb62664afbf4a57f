/*
 * Runs real programs through the Linux process runner and checks what comes back: output, exit
 * codes, failures to start and time limits. run waits for the program and returns either its
 * output or an error that holds what was captured so far, while popen returns a handle that the
 * caller kills or waits for. Several tests use amounts of data or bounds on time chosen so that a
 * blocked pipe, a surviving child or an inherited descriptor shows as a failure.
 */
#include "platform/process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "fakes/temp_dir.h"
#include "platform/linux/linux_platform.h"

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class ProcessRunnerTest : public ::testing::Test {
 protected:
  // For runs that must succeed. A failure is recorded and an empty output returned, so the test
  // goes on; the ASSERT macros cannot be used here because they return void. args must not be
  // empty, as the message takes its first element.
  RunOutput run_ok(const std::vector<std::string>& args, const RunOptions& options = {}) {
    RunResult result = runner->run(args, options);
    EXPECT_TRUE(result.has_value()) << args.front() << ": " << (result ? "" : result.error().message);
    return result.value_or(RunOutput{});
  }

  std::unique_ptr<ProcessRunner> runner = make_linux_process_runner();
  fakes::TempDir dir;
};

// Uses the steady clock, so a change of the system time cannot upset the limits below.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Gone, or a zombie left for a parent that does not reap (as in some containers).
bool process_is_dead(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The program name stands in parentheses and may itself contain spaces or a closing one, so the
  // last one is searched for. The state letter comes two places on: in "12 (sh) Z 1" the
  // parenthesis is at 6 and the Z at 8.
  const auto paren = line.rfind(')');
  return paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] == 'Z';
}

TEST_F(ProcessRunnerTest, CapturesBothStreamsAndDecodesLossily) {
  const RunOutput decoded = run_ok({"sh", "-c", R"(printf 'a\377b'; printf 'warn\n' >&2)"});
  EXPECT_EQ(decoded.exit_code, 0);
  // The byte 377 (octal) is not valid UTF-8 and becomes the replacement character, EF BF BD. The
  // literal is split because b is a hex digit and would be read as part of the escape before it.
  EXPECT_EQ(decoded.out, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(decoded.err, "warn\n");

  RunOptions raw;
  raw.decode_text = false;
  EXPECT_EQ(run_ok({"printf", R"(a\377b)"}, raw).out, "a\xFF" "b");

  RunOptions silent;
  silent.capture_output = false;
  const RunOutput uncaptured = run_ok({"echo", "not kept"}, silent);
  EXPECT_EQ(uncaptured.exit_code, 0);
  EXPECT_EQ(uncaptured.out, "");
}

TEST_F(ProcessRunnerTest, ExitCodesAndSignals) {
  // A program ended by a signal reports the negative signal number, here -15. Exit code 255 is
  // included because it must stay positive and not turn into -1.
  const struct {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{"true"}, 0},
      {{"sh", "-c", "exit 3"}, 3},
      {{"sh", "-c", "exit 255"}, 255},
      {{"sh", "-c", "kill -TERM $$"}, -SIGTERM},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(run_ok(cases[i].args).exit_code, cases[i].exit_code) << "case " << i;
  }
}

TEST_F(ProcessRunnerTest, ArgumentsReachTheProgramLiterally) {
  const std::string marker = (dir / "pwned").string();
  // Would create the marker file if any shell saw it, through either form of command substitution,
  // and the redirection would create a file named out.
  const std::string nasty = "$(touch " + marker + "); rm -rf " + marker + " `touch " + marker + "` | & > out * ~ \"'\\";
  RunOptions in_dir;
  // Runs in the empty folder, so that a redirected file would land there and the check for
  // emptiness covers it too.
  in_dir.working_dir = dir.path();
  EXPECT_EQ(run_ok({"printf", "%s", nasty}, in_dir).out, nasty);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(ProcessRunnerTest, StandardInputAndWorkingFolder) {
  RunOptions feed;
  feed.stdin_text = "hello\nwörld";
  EXPECT_EQ(run_ok({"cat"}, feed).out, "hello\nwörld");

  // Without input text the program reads an empty input instead of waiting on ours.
  RunOptions limited;
  limited.timeout = 5s;
  EXPECT_EQ(run_ok({"cat"}, limited).out, "");

  RunOptions in_dir;
  in_dir.working_dir = dir.path();
  // pwd -P prints the path with links resolved, so the expected path has to be resolved as well.
  EXPECT_EQ(run_ok({"pwd", "-P"}, in_dir).out, fs::canonical(dir.path()).string() + "\n");
}

TEST_F(ProcessRunnerTest, LargeStreamsInBothDirectionsDoNotDeadlock) {
  RunOptions options;
  options.timeout = 30s;  // a dead-lock fails the test instead of hanging it
  options.decode_text = false;

  // Standard error fills first: a reader that drains standard output to its end first would stall.
  const RunOutput flood = run_ok({"sh", "-c", "head -c 3000000 /dev/zero >&2; head -c 5000000 /dev/zero"}, options);
  // Both amounts are far more than a pipe holds, so the program can finish only if the two streams
  // are read side by side.
  EXPECT_EQ(flood.err.size(), 3000000u);
  EXPECT_EQ(flood.out.size(), 5000000u);

  // cat writes back while we still write: input must be fed while output is read.
  std::string text(4 * 1024 * 1024, '\0');
  // A repeating alphabet instead of one letter, so that pieces which arrive in the wrong order are
  // noticed even when the size is right.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  options.stdin_text = text;
  const RunOutput echoed = run_ok({"cat"}, options);
  EXPECT_EQ(echoed.out.size(), text.size());
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both 4 MiB texts on a mismatch.
  EXPECT_TRUE(echoed.out == text);
}

TEST_F(ProcessRunnerTest, ProgramIgnoringItsInputDoesNotRaiseSigpipe) {
  RunOptions options;
  // More than a pipe holds, so the runner is still writing when the program ends and the write
  // meets a closed pipe. That must not count as a failed run, nor kill the test process with
  // SIGPIPE.
  options.stdin_text = std::string(2 * 1024 * 1024, 'x');
  EXPECT_EQ(run_ok({"true"}, options).exit_code, 0);
  EXPECT_EQ(run_ok({"head", "-c", "1"}, options).out, "x");

  // The thread's signal state is as before: SIGPIPE neither left blocked nor left pending.
  sigset_t mask;
  sigset_t pending;
  // With no new set given, this only reads the current mask.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&mask, SIGPIPE));
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST_F(ProcessRunnerTest, TimeLimitKillsTheWholeProcessGroup) {
  RunOptions options;
  options.timeout = 200ms;
  auto start = std::chrono::steady_clock::now();
  RunResult slept = runner->run({"sleep", "5"}, options);
  // Lies well between the limit of 0.2 seconds and the 5 seconds the program would take by itself,
  // which leaves room for a slow machine.
  EXPECT_LT(seconds_since(start), 2.0);
  ASSERT_FALSE(slept.has_value());
  EXPECT_EQ(slept.error().kind, RunFailure::kTimedOut);
  EXPECT_EQ(slept.error().partial.exit_code, -SIGKILL);

  // What was written before the kill is kept; the background grandchild dies with the shell.
  options.timeout = 500ms;
  // The shell prints the process number of its background sleep and then waits, so it is still
  // running at the limit. Killing the shell alone would leave that sleep alive for 30 seconds.
  RunResult shell = runner->run({"sh", "-c", "sleep 30 & echo $!; wait"}, options);
  ASSERT_FALSE(shell.has_value());
  EXPECT_EQ(shell.error().kind, RunFailure::kTimedOut);
  const std::string grandchild = shell.error().partial.out.substr(0, shell.error().partial.out.find('\n'));
  ASSERT_FALSE(grandchild.empty());
  bool dead = false;
  // The kill takes effect a little later, so this looks up to 100 times at 10 ms intervals, about
  // a second in all.
  for (int i = 0; i < 100 && !(dead = process_is_dead(grandchild)); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(dead) << "pid " << grandchild;

  // A program that closes its output streams is still held to the limit.
  options.timeout = 200ms;
  start = std::chrono::steady_clock::now();
  // Both output streams reach their end at once while the program sleeps on, so the end of output
  // must not be taken for the end of the program.
  RunResult closed = runner->run({"sh", "-c", "exec >&- 2>&-; sleep 5"}, options);
  EXPECT_LT(seconds_since(start), 2.0);
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().kind, RunFailure::kTimedOut);
}

TEST_F(ProcessRunnerTest, ProgramsThatCannotStart) {
  const fs::path plain = dir / "plain.txt";
  const fs::path no_shebang = dir / "script";
  const std::string marker = (dir / "ran").string();
  std::ofstream(plain) << "data\n";
  std::ofstream(no_shebang) << "touch " << marker << "\n";
  // Made executable so that starting it gets past the permission check and fails on its format
  // instead. plain.txt above stays without that right and covers the other failure.
  fs::permissions(no_shebang, fs::perms::owner_all);

  RunOptions missing_dir;
  missing_dir.working_dir = dir / "absent";
  const struct {
    std::vector<std::string> args;
    RunOptions options;
    std::string reason;
  } cases[] = {
      {{"tavro-no-such-program-xyz"}, {}, "No such file or directory"},
      {{plain.string()}, {}, "Permission denied"},
      // execvp would hand this file to /bin/sh; it must not run at all.
      {{no_shebang.string()}, {}, "Exec format error"},
      {{"true"}, missing_dir, "No such file or directory"},
      {{}, {}, "no program"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    RunResult result = runner->run(cases[i].args, cases[i].options);
    ASSERT_FALSE(result.has_value()) << "case " << i;
    EXPECT_EQ(result.error().kind, RunFailure::kNotStarted) << "case " << i;
    // Looks for the system's reason inside the message, as the rest of the wording is not fixed
    // here.
    EXPECT_NE(result.error().message.find(cases[i].reason), std::string::npos)
        << "case " << i << ": " << result.error().message;
  }
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessRunnerTest, ChildInheritsOnlyItsStandardStreams) {
  // A descriptor of ours without close-on-exec, as a library might open one.
  const int plain = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(plain, 0);
  // Asks for the lowest free number from 200 up, so that it stands out in the listing. F_DUPFD
  // also leaves close-on-exec off, so the copy would be inherited if nobody closed it.
  const int high = ::fcntl(plain, F_DUPFD, 200);
  ASSERT_GE(high, 200);
  // The shell replaces $$ with its own process number before ls starts, so the listing shows what
  // the shell was given.
  const RunOutput listed = run_ok({"sh", "-c", "ls /proc/$$/fd"});
  ::close(plain);
  ::close(high);
  EXPECT_EQ(listed.out.find(std::to_string(high)), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find(std::to_string(plain) + "\n"), std::string::npos) << listed.out;
}

TEST_F(ProcessRunnerTest, ConcurrentRunsKeepTheirOwnStreams) {
  // A long program started alongside must not hold the others' pipes open.
  std::thread sleeper([&] {
    RunOptions options;
    options.timeout = 10s;
    runner->run({"sleep", "3"}, options);
  });
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  // One counter per thread, each written only by its own thread and read after the joins, so no
  // lock is needed.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const std::string text = "thread " + std::to_string(t) + " run " + std::to_string(i);
        RunOptions options;
        options.stdin_text = text;
        options.timeout = 10s;
        // With sh -c, the argument after the script becomes $0. The text therefore returns twice,
        // on standard output through cat and on standard error through printf, and a mix-up
        // between runs shows in either.
        RunResult result = runner->run({"sh", "-c", "cat; printf %s \"$0\" >&2", text}, options);
        if (!result || result->out != text || result->err != text) ++wrong[t];
      }
    });
  }
  for (auto& t : threads) t.join();
  // Below the 3 seconds of the sleeper: a run that had to wait for the sleeper to release its pipe
  // would go over this. It is measured before the sleeper is joined, since that join takes the
  // full time.
  EXPECT_LT(seconds_since(start), 2.5);
  sleeper.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST_F(ProcessRunnerTest, PopenReturnsAtOnceAndCanBeKilledOrAwaited) {
  const auto start = std::chrono::steady_clock::now();
  auto sleeper = runner->popen({"sleep", "5"}, {});
  ASSERT_TRUE(sleeper.has_value()) << sleeper.error().message;
  // The program takes 5 seconds, so a popen that waited for it would fail here.
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_GT((*sleeper)->pid(), 0);
  (*sleeper)->kill();
  EXPECT_EQ((*sleeper)->wait(), -SIGKILL);
  EXPECT_EQ((*sleeper)->wait(), -SIGKILL);  // a second wait answers from memory
  (*sleeper)->kill();                        // and killing an ended program does nothing
  EXPECT_LT(seconds_since(start), 2.0);

  RunOptions in_dir;
  in_dir.working_dir = dir.path();
  // Writes to a relative name, so the file turns up in dir only if the working folder was applied;
  // its content confirms the same path.
  auto writer = runner->popen({"sh", "-c", "pwd -P > where; exit 7"}, in_dir);
  ASSERT_TRUE(writer.has_value()) << writer.error().message;
  EXPECT_EQ((*writer)->wait(), 7);
  std::string where;
  std::getline(std::ifstream(dir / "where"), where);
  EXPECT_EQ(where, fs::canonical(dir.path()).string());

  auto missing = runner->popen({"tavro-no-such-program-xyz"}, {});
  // A program that cannot start is reported by popen itself, so the caller gets no handle to wait
  // on.
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message.find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace tavro::platform
