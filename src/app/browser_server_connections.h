#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>

namespace tavro::app {

// How long a connection may take, and how many may wait, before it is closed. Every request has
// a total time for its headers and one for its body, however slowly the bytes trickle in.
struct ConnectionLimits {
  std::chrono::milliseconds header_time{5000};
  std::chrono::milliseconds body_time{30000};
  std::chrono::milliseconds idle_time{2000};  // between two requests of one connection
  std::chrono::milliseconds write_time{5000};
  std::size_t max_untrusted = 256;  // connections that have not shown the token yet
  std::size_t max_trusted = 64;     // kept-alive connections of the page
  std::size_t max_requests = 100;   // per connection
};

// The HTTP server with connections of our own making. Each connection runs on a thread of its
// own (so nothing a connection does can take the thread another one needs), reads through
// deadlines, and stays open past one request only when that request carried the token. When
// more untrusted connections wait than allowed, the oldest is closed: someone who opens
// connections and sends nothing only ever pushes out their own.
class GuardedServer final : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits);
  ~GuardedServer() override;

  // For handlers, on the thread of the request they handle:
  // the request showed the token, so its connection may stay open for the next;
  static void trust_current_request();
  // the peer of an event stream has gone (closed or reset), so the stream can end now.
  static bool current_peer_gone();

  std::size_t connection_count() const;

  // After binding: lets the kernel queue `backlog` connections for the listener. The library
  // listens with a queue of 5; a full queue drops a new connection's first packet, which the
  // peer sends again only a second later, so a real call would wait behind a burst of others.
  void widen_backlog(int backlog);

 private:
  struct Connection {
    int fd;
    bool trusted = false;          // past requests showed the token
    bool request_trusted = false;  // the current one did
  };

  bool process_and_close_socket(socket_t sock) override;
  bool admit(Connection* c);
  bool promote(Connection* c);
  void forget(Connection* c);
  void shut_all();

  class PerConnectionThreads;

  const ConnectionLimits limits_;
  mutable std::mutex mutex_;
  std::list<Connection*> untrusted_;  // oldest first
  std::list<Connection*> trusted_;
  bool stopping_ = false;
};

}  // namespace tavro::app
