#include "platform/linux/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tavro::platform {

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

int errno_or(int fallback) { return errno != 0 ? errno : fallback; }

// Keeps a descriptor clear of 0..2, so that dup2 onto a standard stream never meets itself (that
// would leave it close-on-exec) when our own process runs with a standard stream closed.
std::expected<UniqueFd, int> above_standard_streams(UniqueFd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return std::unexpected(errno_or(EMFILE));
  return UniqueFd(moved);
}

// Close-on-exec from the start, so a program started by another thread at the same moment never
// inherits our end and keeps the pipe open.
std::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno_or(EMFILE));
  UniqueFd r(fds[0]);
  UniqueFd w(fds[1]);
  auto read_end = above_standard_streams(std::move(r));
  if (!read_end) return std::unexpected(read_end.error());
  auto write_end = above_standard_streams(std::move(w));
  if (!write_end) return std::unexpected(write_end.error());
  return Pipe{std::move(*read_end), std::move(*write_end)};
}

void set_non_blocking(const UniqueFd& fd) {
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
}

class FileActions {
 public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

  // Either our pipe end or /dev/null becomes the child's stream.
  int stream(const UniqueFd& pipe_end, int target, int null_mode) {
    if (pipe_end) return ::posix_spawn_file_actions_adddup2(&actions_, pipe_end.get(), target);
    return ::posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", null_mode, 0);
  }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  // A process group of its own, so that a time-out can kill the program's children as well; no
  // blocked or ignored signal of ours (the writer of standard input blocks SIGPIPE) carries over.
  int configure() {
    if (!ok_) return ENOMEM;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int e = ::posix_spawnattr_setsigmask(&attr_, &none)) return e;
    if (int e = ::posix_spawnattr_setsigdefault(&attr_, &all)) return e;
    if (int e = ::posix_spawnattr_setpgroup(&attr_, 0)) return e;
    const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    return ::posix_spawnattr_setflags(&attr_, flags);
  }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

}  // namespace

std::expected<SpawnedChild, int> spawn_program(const SpawnRequest& request) {
  const std::vector<std::string>& args = *request.args;
  Pipe in, out, err;
  if (request.pipe_stdin) {
    auto p = make_pipe();
    if (!p) return std::unexpected(p.error());
    in = std::move(*p);
  }
  if (request.capture) {
    auto o = make_pipe();
    if (!o) return std::unexpected(o.error());
    auto e = make_pipe();
    if (!e) return std::unexpected(e.error());
    out = std::move(*o);
    err = std::move(*e);
  }

  FileActions actions;
  if (!actions.ok()) return std::unexpected(ENOMEM);
  if (int e = actions.stream(in.read, STDIN_FILENO, O_RDONLY)) return std::unexpected(e);
  if (int e = actions.stream(out.write, STDOUT_FILENO, O_WRONLY)) return std::unexpected(e);
  if (int e = actions.stream(err.write, STDERR_FILENO, O_WRONLY)) return std::unexpected(e);
  // Descriptors other threads open without close-on-exec must not leak into the program either.
  if (int e = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1)) {
    return std::unexpected(e);
  }
  if (request.working_dir) {
    if (int e = ::posix_spawn_file_actions_addchdir_np(actions.get(), request.working_dir->c_str())) {
      return std::unexpected(e);
    }
  }

  SpawnAttributes attr;
  if (int e = attr.configure()) return std::unexpected(e);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // posix_spawnp reports a failed exec as its result, and unlike execvp it never hands a file
  // without a "#!" line to /bin/sh.
  pid_t pid = -1;
  if (int e = ::posix_spawnp(&pid, argv[0], actions.get(), attr.get(), argv.data(), environ)) {
    return std::unexpected(e);
  }

  SpawnedChild child;
  child.pid = pid;
  child.stdin_fd = std::move(in.write);
  child.out_fd = std::move(out.read);
  child.err_fd = std::move(err.read);
  for (const UniqueFd* fd : {&child.stdin_fd, &child.out_fd, &child.err_fd}) {
    if (*fd) set_non_blocking(*fd);
  }
  return child;
}

int exit_code_from_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

}  // namespace tavro::platform
