/*
 * Lets one process per folder and name be the first, and lets later ones send it requests.
 * claim_instance decides by an exclusive lock on the .lock file alone; the winner gets a guard
 * whose thread answers on a Unix socket beside it, one connection at a time. ask_first_instance
 * connects there, sends one line and waits for one back. The guard must live as long as the claim,
 * since its destructor ends the thread and gives up the lock.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "base/thread.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

bool socket_address(const fs::path& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const std::string p = path.string();
  // The closing zero must fit as well: where sun_path has 108 bytes, a path of 107 passes and one
  // of 108 is refused.
  if (p.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, p.c_str(), p.size() + 1);
  return true;
}

// The kernel supplies the peer's uid, so the other side cannot choose it. A failed query counts as
// a different user.
bool same_user_peer(int conn) {
  ucred peer{};
  socklen_t len = sizeof peer;
  return getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == getuid();
}

// One line of at most 1 KB, waiting at most `wait_ms` for each piece.
std::string read_line(int conn, int wait_ms = 1000) {
  std::string text;
  char buf[256];
  while (text.size() < 1024) {
    pollfd p{conn, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) break;
    const ssize_t n = read(conn, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.find('\n') != std::string::npos) break;
  }
  // Without a newline, find gives npos and substr keeps everything, so a time-out or closed
  // connection yields what came so far. Text after the first newline is dropped.
  return std::string(trim(text.substr(0, text.find('\n'))));
}

class LinuxInstanceGuard final : public InstanceGuard {
 public:
  LinuxInstanceGuard(int lock_fd, int listen_fd, fs::path socket_path,
                     InstanceRequestHandler on_request)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {
    // Started in the body, when the members the thread reads are already set.
    if (listen_fd_ >= 0)
      listener_ = start_thread("instance-listener", [this, cb = std::move(on_request)] { listen_loop(cb); });
  }

  ~LinuxInstanceGuard() override {
    if (listen_fd_ >= 0) {
      shutdown(listen_fd_, SHUT_RDWR);  // wakes accept()
      // The join waits for a request still being answered, and comes before close so that the
      // thread never calls accept4 on a closed or reused descriptor number.
      if (listener_.joinable()) listener_.join();
      close(listen_fd_);
      // Removed while the lock is still held; after its release, this could delete the socket of
      // the next first instance.
      unlink(socket_path_.c_str());
    }
    close(lock_fd_);  // releases the lock
  }

 private:
  void listen_loop(const InstanceRequestHandler& on_request) {
    // on_request runs on this thread, so later callers queue until it returns. It must not destroy
    // the guard, whose destructor would join the very thread it runs on.
    while (true) {
      const int conn = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
      // Only processes of our own user may ask anything of us (the answer may hold a secret).
      if (same_user_peer(conn)) {
        const std::string request = read_line(conn);
        if (!request.empty()) {
          // The newline ends the answer for read_line on the other side, so an answer with a
          // newline inside arrives cut at the first one.
          const std::string answer = on_request(request) + "\n";
          send(conn, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
      }
      close(conn);
    }
  }

  int lock_fd_;
  int listen_fd_;
  fs::path socket_path_;
  std::thread listener_;
};

}  // namespace

InstanceClaim claim_instance(const fs::path& dir, const std::string& name,
                             InstanceRequestHandler on_request) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path lock_path = dir / (name + ".lock");
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return {InstanceRole::kUnguarded, nullptr, "cannot open " + lock_path.string() + ": " + strerror(errno)};
  // The kernel drops this lock when the process dies, so a leftover .lock file blocks nobody. Only
  // a lock held elsewhere means kSecond; other failures give kUnguarded.
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(lock_fd);
    if (err == EWOULDBLOCK) return {InstanceRole::kSecond, nullptr, {}};
    return {InstanceRole::kUnguarded, nullptr, std::string("cannot lock: ") + strerror(err)};
  }

  // We own the lock, so a socket file still there was left by an instance that crashed.
  const fs::path socket_path = dir / (name + ".sock");
  unlink(socket_path.c_str());
  int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  // bind creates the socket file under the umask, so 0077 leaves group and others no access. The
  // mask belongs to the whole process, hence the restore straight after.
  const mode_t old_mask = umask(0077);
  const bool listening = listen_fd >= 0 && socket_address(socket_path, &addr) &&
                         bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                         listen(listen_fd, 8) == 0;
  umask(old_mask);
  if (!listening && listen_fd >= 0) {
    close(listen_fd);
    listen_fd = -1;  // still the only instance; later starts just cannot reach us
  }
  return {InstanceRole::kFirst,
          std::make_unique<LinuxInstanceGuard>(lock_fd, listen_fd, socket_path, std::move(on_request)), {}};
}

Result<std::string> ask_first_instance(const fs::path& dir, const std::string& name, const std::string& request) {
  sockaddr_un addr;
  const fs::path socket_path = dir / (name + ".sock");
  if (!socket_address(socket_path, &addr)) return fail("the path " + socket_path.string() + " is too long");
  const std::string line = request + "\n";
  // The first instance may still be starting up: give it a moment to listen.
  std::string last_error;
  // 40 tries with a 50 ms pause after each failed connect: about 2 seconds before giving up.
  for (int attempt = 0; attempt < 40; ++attempt) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("cannot make a socket: ") + strerror(errno));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      if (!same_user_peer(fd)) {
        close(fd);
        return fail(socket_path.string() + " belongs to another user");
      }
      const bool sent = send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
      std::string answer = sent ? read_line(fd, 5000) : std::string();
      close(fd);
      if (!sent) return fail(std::string("cannot send to ") + socket_path.string() + ": " + strerror(errno));
      if (answer.empty()) return fail("the running instance did not answer on " + socket_path.string());
      return answer;
    }
    last_error = strerror(errno);
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fail("cannot reach " + socket_path.string() + ": " + last_error);
}

// True only when a non-empty answer came back, so this too waits for the handler to finish.
bool send_to_first_instance(const fs::path& dir, const std::string& name, const std::string& request) {
  return ask_first_instance(dir, name, request).has_value();
}

}  // namespace tavro::platform
