#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/agent_api.h"
#include "app/event_hub.h"
#include "app/page_json.h"
#include "base/result.h"

namespace tavro::app {

class GuardedServer;

// One call body of POST /api/call, without the network: the status and the JSON answer.
struct CallAnswer {
  int status = 200;
  Json body;
};
CallAnswer answer_call_body(const BridgeCaller& caller, std::string_view body);

// The browser tab as the facade's window: pushes go out on the event stream, and a report to
// show is announced there for the page to fetch and show over itself.
class BrowserWindow final : public PushTarget {
 public:
  explicit BrowserWindow(EventHub& hub) : hub_(hub) {}
  void push(std::string_view function, const std::optional<Json>& argument) override { hub_.push(function, argument); }
  void open_address(const std::string& uri, const std::filesystem::path& file) override;

 private:
  EventHub& hub_;
};

// Browser mode: the page served on the loopback address, calls taken as POSTs and pushes sent
// as a Server-Sent Events stream. Safe on a shared machine: bound to 127.0.0.1 only; every call
// and the push stream need this run's random token (header X-Tavro-Token); the Host must be our
// loopback address and port (no DNS rebinding); requests from a foreign Origin are refused; no
// CORS headers are ever sent. A request without the token gets one answer and its connection
// is closed; reading a request has a time limit for its headers and one for its body; every
// connection has a thread of its own (browser_server_connections.h).
class BrowserServer {
 public:
  struct Options {
    int port = 0;             // 0: any free port
    bool test_hooks = false;  // offer POST /api/test/push (tests only)
  };

  BrowserServer(AgentAPI& api, platform::Random& random, std::string_view main_page, std::string_view hud_page);
  ~BrowserServer();
  BrowserServer(const BrowserServer&) = delete;
  BrowserServer& operator=(const BrowserServer&) = delete;

  // Binds and starts serving on a thread of its own; returns the port.
  Result<int> start(const Options& options);
  void stop();

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  // The address to open: it carries the token in its fragment, which browsers never send.
  std::string address() const;
  PushTarget& push_target() { return window_; }
  std::size_t stream_count() { return hub_.stream_count(); }

 private:
  void install_routes(bool test_hooks);

  AgentAPI& api_;
  std::string main_page_;
  std::string hud_page_;
  std::string token_;
  int port_ = 0;
  EventHub hub_;
  BrowserWindow window_{hub_};
  std::unique_ptr<GuardedServer> server_;
  std::thread thread_;
};

}  // namespace tavro::app
