#include "platform/linux/linux_platform.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "platform/console_tools.h"
#include "platform/linux/process_pump.h"
#include "platform/linux/process_spawn.h"

namespace tavro::platform {

namespace {

std::string not_started_message(const std::vector<std::string>& args, const RunOptions& options, int error) {
  std::string message = "cannot start \"" + args.front() + "\"";
  if (options.working_dir) message += " in \"" + options.working_dir->string() + "\"";
  return message + ": " + std::system_category().message(error);
}

// A program started by popen; its standard streams are /dev/null.
class LinuxStartedProcess final : public StartedProcess {
 public:
  explicit LinuxStartedProcess(pid_t pid) : pid_(pid) {}

  // A handle dropped without wait() leaves the program running; a detached thread reaps it so
  // that it does not linger as a zombie.
  ~LinuxStartedProcess() override {
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != 0) return;
    std::thread([pid = pid_] {
      int s = 0;
      while (::waitpid(pid, &s, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }

  long pid() const override { return pid_; }

  int wait() override {
    // Wait without reaping, so that kill() on another thread can never signal a reused pid.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    if (reaped_) return exit_code_;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    reaped_ = true;
    exit_code_ = r == pid_ ? exit_code_from_status(status) : -1;
    return exit_code_;
  }

  // Ends the program and everything it started in its process group.
  void kill() override {
    std::lock_guard lock(mutex_);
    if (!reaped_) ::kill(-pid_, SIGKILL);
  }

 private:
  const pid_t pid_;
  std::mutex mutex_;
  bool reaped_ = false;
  int exit_code_ = -1;
};

class LinuxProcessRunner final : public ProcessRunner {
 public:
  RunResult run(const std::vector<std::string>& args, const RunOptions& caller_options) override {
    if (args.empty()) return std::unexpected(RunError{RunFailure::kNotStarted, "no program given", {}});
    const RunOptions options = apply_console_window_rule(caller_options, args, false);
    const auto start = std::chrono::steady_clock::now();

    SpawnRequest request;
    request.args = &args;
    request.working_dir = options.working_dir;
    request.pipe_stdin = options.stdin_text.has_value();
    request.capture = options.capture_output;
    auto child = spawn_program(request);
    if (!child) {
      return std::unexpected(
          RunError{RunFailure::kNotStarted, not_started_message(args, options, child.error()), {}});
    }

    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (options.timeout) deadline = start + *options.timeout;
    PumpResult pumped = pump_child(*child, options.stdin_text ? &*options.stdin_text : nullptr, deadline);

    RunOutput output;
    output.exit_code = pumped.status == -1 ? -1 : exit_code_from_status(pumped.status);
    output.out = options.decode_text ? decode_utf8_lossy(pumped.out) : std::move(pumped.out);
    output.err = options.decode_text ? decode_utf8_lossy(pumped.err) : std::move(pumped.err);
    if (!pumped.timed_out) return output;
    const std::string message = "\"" + args.front() + "\" did not finish within " +
                                std::to_string(options.timeout->count()) + " ms";
    return std::unexpected(RunError{RunFailure::kTimedOut, message, std::move(output)});
  }

  // Starts and returns at once. Capture, decoding and the time limit do not apply: nobody reads
  // the output of a program that outlives the call, and the caller ends it with kill().
  Result<std::unique_ptr<StartedProcess>> popen(const std::vector<std::string>& args,
                                                const RunOptions& caller_options) override {
    if (args.empty()) return fail("no program given");
    const RunOptions options = apply_console_window_rule(caller_options, args, false);
    if (options.stdin_text) return fail("a program started without waiting cannot be given input");

    SpawnRequest request;
    request.args = &args;
    request.working_dir = options.working_dir;
    auto child = spawn_program(request);
    if (!child) return fail(not_started_message(args, options, child.error()));
    return std::make_unique<LinuxStartedProcess>(child->pid);
  }
};

}  // namespace

std::unique_ptr<ProcessRunner> make_linux_process_runner() { return std::make_unique<LinuxProcessRunner>(); }

}  // namespace tavro::platform
