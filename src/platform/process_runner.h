#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavro::platform {

// What a caller can ask of a started program. The runner copies these before applying the
// console-window rule, so the caller's own options never change.
struct RunOptions {
  bool capture_output = true;  // capture standard output and standard error
  bool decode_text = true;     // decode captured output as UTF-8, undecodable bytes replaced
  std::optional<std::chrono::milliseconds> timeout;  // kill the program when it runs longer
  std::optional<std::filesystem::path> working_dir;
  std::optional<std::uint32_t> creation_flags;  // Windows process-creation flags
  std::optional<std::string> stdin_text;        // written to the program's standard input
};

struct RunOutput {
  int exit_code = -1;  // the program's exit code; on Linux -N when a signal N ended it
  std::string out;
  std::string err;
};

// Failures a caller can tell apart: the program could not be started, or the time limit ran out.
enum class RunFailure { kNotStarted, kTimedOut };

struct RunError {
  RunFailure kind;
  std::string message;
  RunOutput partial;  // what was captured before a time-out
};

using RunResult = std::expected<RunOutput, RunError>;

// A program started without waiting.
class StartedProcess {
 public:
  virtual ~StartedProcess() = default;
  virtual long pid() const = 0;
  // Waits for the end; returns the exit code.
  virtual int wait() = 0;
  virtual void kill() = 0;
};

// The one place that starts console tools. The program named first in args is started directly,
// never through a command interpreter, with the remaining elements as its arguments.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual RunResult run(const std::vector<std::string>& args, const RunOptions& options) = 0;
  virtual Result<std::unique_ptr<StartedProcess>> popen(const std::vector<std::string>& args,
                                                        const RunOptions& options) = 0;
};

}  // namespace tavro::platform
