#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavro::fakes {

// A stand-in for the model server on 127.0.0.1 that speaks POST /api/generate and GET /api/tags
// with scripted replies, and records what it was sent. It listens from construction to
// destruction; a reply held back by a delay is released at destruction.
class LoopbackModelServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};

    static Reply answer(const std::string& text) {
      return {200, R"({"model":"qwen2.5:3b","response":")" + text + R"(","done":true})", {}};
    }
    static Reply body_of(std::string raw, int status = 200) { return {status, std::move(raw), {}}; }
    static Reply slow(std::chrono::milliseconds delay, Reply reply) {
      reply.delay = delay;
      return reply;
    }
  };

  struct Request {
    std::string body;
    std::string content_type;
  };

  // port 0 picks a free port.
  explicit LoopbackModelServer(int port = 0) {
    server_.Post("/api/generate", [this](const httplib::Request& request, httplib::Response& response) {
      Reply reply;
      {
        std::lock_guard lock(mutex_);
        generate_requests_.push_back({request.body, request.get_header_value("Content-Type")});
        reply = generate_reply_;
      }
      respond(reply, response);
    });
    server_.Get("/warm-up", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    server_.Post("/warm-up", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    server_.Get("/api/tags", [this](const httplib::Request&, httplib::Response& response) {
      Reply reply;
      {
        std::lock_guard lock(mutex_);
        ++tags_requests_;
        reply = tags_reply_;
      }
      respond(reply, response);
    });
    if (port == 0) {
      port_ = server_.bind_to_any_port("127.0.0.1");
    } else if (server_.bind_to_port("127.0.0.1", port)) {
      port_ = port;
    }
    if (port_ <= 0) return;
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is only safe once the accept loop runs; connections made before then queue up.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    warm_up();
  }

  ~LoopbackModelServer() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    released_.notify_all();
    if (listener_.joinable()) {
      server_.stop();
      listener_.join();
    }
  }

  LoopbackModelServer(const LoopbackModelServer&) = delete;
  LoopbackModelServer& operator=(const LoopbackModelServer&) = delete;

  bool listening() const { return port_ > 0; }
  int port() const { return port_; }

  void set_generate(Reply reply) {
    std::lock_guard lock(mutex_);
    generate_reply_ = std::move(reply);
  }
  void set_tags(Reply reply) {
    std::lock_guard lock(mutex_);
    tags_reply_ = std::move(reply);
  }
  std::vector<Request> generate_requests() const {
    std::lock_guard lock(mutex_);
    return generate_requests_;
  }
  int tags_requests() const {
    std::lock_guard lock(mutex_);
    return tags_requests_;
  }

 private:
  // The server library is not built for ThreadSanitizer and fills some lazily built state on the
  // first request it handles; two first requests at once then look like a race that TSan cannot
  // see the guard of. One request of each kind, before any test request, builds that state while
  // nothing else runs (the pool's lock orders it before every later job).
  void warm_up() {
    httplib::Client client("127.0.0.1", port_);
    client.Get("/warm-up");
    client.Post("/warm-up", "{}", "application/json");
  }

  void respond(const Reply& reply, httplib::Response& response) {
    if (reply.delay.count() > 0) {
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, reply.delay, [this] { return closing_; });
    }
    response.status = reply.status;
    response.set_content(reply.body, "application/json");
  }

  httplib::Server server_;
  std::thread listener_;
  int port_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool closing_ = false;
  Reply generate_reply_ = Reply::answer("Your disk is fine.");
  Reply tags_reply_ = Reply::body_of(R"({"models":[{"name":"qwen2.5:3b"}]})");
  std::vector<Request> generate_requests_;
  int tags_requests_ = 0;
};

// A loopback port on which nothing listens (a moment ago something did).
inline int closed_port() {
  LoopbackModelServer server;
  return server.port();
}

// Polls until done() holds or the time runs out; returns done().
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return done();
}

}  // namespace tavro::fakes
