#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavro::platform {

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

struct SpawnRequest {
  const std::vector<std::string>* args = nullptr;  // program first; never empty
  std::optional<std::filesystem::path> working_dir;
  bool pipe_stdin = false;  // else standard input reads /dev/null
  bool capture = false;     // else standard output and error go to /dev/null
};

// A started child, leader of a process group of its own, with our ends of its pipes.
struct SpawnedChild {
  pid_t pid = -1;
  UniqueFd stdin_fd;  // non-blocking, present when pipe_stdin
  UniqueFd out_fd;    // non-blocking, present when capture
  UniqueFd err_fd;
};

// Starts the program directly (no command interpreter, also for files without a "#!" line) with a
// clean signal state and no descriptor of ours beyond its three standard streams. The error is the
// errno of the failed step.
std::expected<SpawnedChild, int> spawn_program(const SpawnRequest& request);

// The exit code of a wait status: the exit status, or -N when signal N ended the program.
int exit_code_from_status(int status);

}  // namespace tavro::platform
