/*
 * Serves each accepted connection on a thread of its own, from admission to close, and limits how
 * long it may take. A connection starts in the untrusted list, is read through a buffered stream
 * whose deadline is set for the headers and again for the body, and moves to the trusted list once
 * a handler on its thread has marked the request. Handlers find their connection through a
 * thread-local record. One mutex guards both lists and the stopping flag. Other threads only shut
 * a socket down; the thread serving it closes the descriptor.
 */
#include "app/browser_server_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>

#include "base/thread.h"

namespace tavro::app {

namespace {

using Clock = std::chrono::steady_clock;

// A deadline that has passed gives 0, so poll returns at once; a negative timeout would make it
// wait forever. The cap keeps a far deadline within the range of int.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Any reported event counts as ready, errors and hang-ups included, so the recv or send that
// follows is what finds the failure.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int n;
  do n = poll(&p, 1, timeout_ms);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

void describe(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  ip = text;
}

// A socket read against a deadline for the whole request part being read, and written with a
// time limit for each write.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(int fd, std::chrono::milliseconds write_time) : fd_(fd), write_time_(write_time) {}

  void read_until(Clock::time_point deadline) { deadline_ = deadline; }
  bool has_buffered() const { return begin_ < end_; }

  bool is_readable() const override { return has_buffered() || wait_for(fd_, POLLIN, remaining_ms(deadline_)); }
  bool is_writable() const override {
    return wait_for(fd_, POLLOUT, static_cast<int>(write_time_.count()));
  }

  // Calls recv only when the buffer is empty and may return less than asked: with 100 bytes
  // buffered, a read of 4096 gets 100. The end of the stream gives 0, an error or a passed
  // deadline -1.
  ssize_t read(char* ptr, size_t size) override {
    if (!has_buffered()) {
      if (!wait_for(fd_, POLLIN, remaining_ms(deadline_))) return -1;
      ssize_t n;
      do n = recv(fd_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    size_t done = 0;
    while (done < size) {
      if (!is_writable()) return -1;
      // MSG_NOSIGNAL makes writing to a closed peer an error here instead of a SIGPIPE, which by
      // default ends the process.
      const ssize_t n = send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) describe(addr, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) describe(addr, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  int fd_;
  std::chrono::milliseconds write_time_;
  Clock::time_point deadline_ = Clock::now();
  char buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
};

struct CurrentRequest {
  bool* trusted = nullptr;
  int fd = -1;
};
thread_local CurrentRequest t_current;

}  // namespace

// The server's task queue: a thread per connection. The listener never waits for a free
// thread, and shutting down first closes every connection so that none is waited for long.
class GuardedServer::PerConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit PerConnectionThreads(GuardedServer& server) : server_(server) {}

  void enqueue(std::function<void()> fn) override {
    {
      // Counted before the thread starts, so that shutdown cannot find 0 while a connection is
      // still on its way to running.
      std::lock_guard lock(mutex_);
      ++running_;
    }
    start_thread("browser-connection", [this, fn = std::move(fn)] {
      fn();
      // The threads are detached, so this count alone tells when they are done. Notifying under
      // the lock keeps shutdown from returning before notify_all has finished.
      std::lock_guard lock(mutex_);
      if (--running_ == 0) idle_.notify_all();
    }).detach();
  }

  void shutdown() override {
    server_.shut_all();
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  GuardedServer& server_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
  new_task_queue = [this] { return new PerConnectionThreads(*this); };
}

GuardedServer::~GuardedServer() = default;

void GuardedServer::trust_current_request() {
  if (t_current.trusted) *t_current.trusted = true;
}

bool GuardedServer::current_peer_gone() {
  if (t_current.fd < 0) return false;
  // A timeout of 0 makes this a check that does not wait. POLLRDHUP also reports a peer that has
  // closed only its sending side.
  pollfd p{t_current.fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void GuardedServer::widen_backlog(int backlog) {
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, backlog);
}

std::size_t GuardedServer::connection_count() const {
  std::lock_guard lock(mutex_);
  return untrusted_.size() + trusted_.size();
}

bool GuardedServer::admit(Connection* c) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  if (untrusted_.size() >= limits_.max_untrusted) {
    // The reader of the oldest sees the end of its stream and closes it itself.
    ::shutdown(untrusted_.front()->fd, SHUT_RDWR);
    untrusted_.pop_front();
  }
  untrusted_.push_back(c);
  return true;
}

// A connection that admit pushed out while its request ran is in neither list, so the search fails
// and it is not put back; the caller then closes it.
bool GuardedServer::promote(Connection* c) {
  std::lock_guard lock(mutex_);
  if (c->trusted) return true;
  const auto it = std::ranges::find(untrusted_, c);
  if (it == untrusted_.end() || trusted_.size() >= limits_.max_trusted) return false;  // pushed out, or full
  untrusted_.erase(it);
  trusted_.push_back(c);
  c->trusted = true;
  return true;
}

void GuardedServer::forget(Connection* c) {
  std::lock_guard lock(mutex_);
  std::erase(untrusted_, c);
  std::erase(trusted_, c);
}

void GuardedServer::shut_all() {
  std::lock_guard lock(mutex_);
  // Set under the lock that admit takes, so a new connection is either listed and shut down here
  // or refused there.
  stopping_ = true;
  for (Connection* c : untrusted_) ::shutdown(c->fd, SHUT_RDWR);
  for (Connection* c : trusted_) ::shutdown(c->fd, SHUT_RDWR);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  Connection conn{sock};
  bool ok = false;
  if (admit(&conn)) {
    DeadlineStream stream(sock, limits_.write_time);
    t_current = {&conn.request_trusted, sock};
    stream.read_until(Clock::now() + limits_.header_time);
    for (std::size_t served = 0; served < limits_.max_requests && svr_sock_ != INVALID_SOCKET; ++served) {
      if (served > 0) {
        // The next request may already sit in the buffer, where poll on the socket would not see
        // it. The header time starts only when bytes are there, so idle time does not use it up.
        if (!stream.has_buffered() && !wait_for(sock, POLLIN, static_cast<int>(limits_.idle_time.count()))) break;
        stream.read_until(Clock::now() + limits_.header_time);
      }
      // Cleared for each request, so a trusted connection also closes after a request that did not
      // show the token.
      conn.request_trusted = false;
      bool closed = false;
      const bool last = served + 1 == limits_.max_requests;
      ok = process_request(stream, last, closed,
                           [&](httplib::Request&) { stream.read_until(Clock::now() + limits_.body_time); });
      // A request without the token ends its connection: untrusted peers get one answer each.
      if (!ok || closed || !conn.request_trusted || !promote(&conn)) break;
    }
    t_current = {};
  }
  // Must come before the close: the lists point to `conn` on this stack, and shut_all could
  // otherwise shut down a descriptor number already reused for another connection.
  forget(&conn);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace tavro::app
