#include "platform/linux/process_pump.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>
#include <vector>

namespace tavro::platform {

namespace {

using std::chrono::steady_clock;

constexpr std::size_t READ_CHUNK = 64 * 1024;
// Bounds one wake-up's reading, so that a program writing without pause cannot keep us from the
// other pipe or from the deadline.
constexpr int READS_PER_WAKE = 16;
// How often the child is polled for its end where pidfd_open is unavailable.
constexpr int REAP_POLL_MS = 10;

// SIGPIPE is blocked on this thread only while it writes to the child, so a program that exits
// without reading its input gives EPIPE instead of killing us; the signal this raised is taken
// off the thread again before the old mask returns. Global dispositions stay untouched.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_mask_);
  }
  ~SigpipeBlock() {
    if (raised_) {
      const timespec zero{};
      while (sigtimedwait(&pipe_set_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  void note_raised() { raised_ = true; }

 private:
  sigset_t pipe_set_{};
  sigset_t old_mask_{};
  bool raised_ = false;
};

// Reads what is there; false once the pipe is at its end (or broken) and can be closed.
bool read_available(const UniqueFd& fd, std::string& into) {
  char buffer[READ_CHUNK];
  for (int i = 0; i < READS_PER_WAKE; ++i) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

// Writes what the pipe takes; false once everything is written or the reader has gone.
bool write_available(const UniqueFd& fd, const std::string& text, std::size_t& written, SigpipeBlock& block) {
  while (written < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
    if (n >= 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    if (errno == EPIPE) block.note_raised();
    return false;
  }
  return false;
}

int milliseconds_until(steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

class Pump {
 public:
  Pump(SpawnedChild& child, const std::string* stdin_text) : child_(child), stdin_text_(stdin_text) {
    // Through syscall(): glibc 2.36 declares pidfd_open without C linkage for C++.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));
    if (fd >= 0) pidfd_ = UniqueFd(fd);
    if (child_.stdin_fd && (!stdin_text_ || stdin_text_->empty())) child_.stdin_fd.reset();
  }

  PumpResult run(std::optional<steady_clock::time_point> deadline) {
    SigpipeBlock block;
    while (!exited_ || child_.out_fd || child_.err_fd) {
      if (exited_) child_.stdin_fd.reset();  // nobody is left to read it
      int wait_ms = -1;
      if (deadline) {
        wait_ms = milliseconds_until(*deadline);
        if (wait_ms == 0) return finish_timed_out();
      }
      if (!exited_ && !pidfd_) wait_ms = wait_ms < 0 ? REAP_POLL_MS : std::min(wait_ms, REAP_POLL_MS);
      wait_once(wait_ms, block);
    }
    result_.status = status_;
    return std::move(result_);
  }

 private:
  void wait_once(int wait_ms, SigpipeBlock& block) {
    std::vector<pollfd> fds;
    const auto watch = [&](const UniqueFd& fd, short events) {
      if (fd) fds.push_back(pollfd{fd.get(), events, 0});
    };
    watch(child_.out_fd, POLLIN);
    watch(child_.err_fd, POLLIN);
    watch(child_.stdin_fd, POLLOUT);
    if (!exited_) watch(pidfd_, POLLIN);

    if (::poll(fds.data(), fds.size(), wait_ms) < 0) {
      // Only EINTR and a short-lived lack of memory come here; try again shortly.
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(REAP_POLL_MS));
      return;
    }
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == child_.out_fd.get() && !read_available(child_.out_fd, result_.out)) child_.out_fd.reset();
      if (p.fd == child_.err_fd.get() && !read_available(child_.err_fd, result_.err)) child_.err_fd.reset();
      if (p.fd == child_.stdin_fd.get() && !write_available(child_.stdin_fd, *stdin_text_, written_, block)) {
        child_.stdin_fd.reset();
      }
    }
    if (!exited_) try_reap(WNOHANG);
  }

  void try_reap(int flags) {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(child_.pid, &status, flags);
    } while (r < 0 && errno == EINTR);
    if (r == child_.pid) {
      exited_ = true;
      status_ = status;
    } else if (r < 0) {
      exited_ = true;  // reaped by someone else; the exit status is lost
    }
  }

  PumpResult finish_timed_out() {
    // The group id is the child's pid, which cannot be handed out again while the child is
    // unreaped or any member of its group still lives.
    ::kill(-child_.pid, SIGKILL);
    if (!exited_) {
      ::kill(child_.pid, SIGKILL);  // the child itself even if its group is somehow not its own
      try_reap(0);
    }
    // A member that left the group may hold the pipes open: take what is there, never wait.
    if (child_.out_fd) read_available(child_.out_fd, result_.out);
    if (child_.err_fd) read_available(child_.err_fd, result_.err);
    result_.timed_out = true;
    result_.status = status_;
    return std::move(result_);
  }

  SpawnedChild& child_;
  const std::string* stdin_text_;
  UniqueFd pidfd_;
  std::size_t written_ = 0;
  bool exited_ = false;
  int status_ = -1;
  PumpResult result_;
};

}  // namespace

PumpResult pump_child(SpawnedChild& child, const std::string* stdin_text,
                      std::optional<steady_clock::time_point> deadline) {
  return Pump(child, stdin_text).run(deadline);
}

}  // namespace tavro::platform
