#include "app/browser_server.h"

#include "app/browser_server_connections.h"
#include "base/error_log.h"
#include "base/text.h"
#include "base/thread.h"
#include "platform/data_folder.h"

namespace tavro::app {

namespace {

constexpr auto kKeepAlive = std::chrono::seconds(15);
// How often an idle event stream checks that its reader is still there.
constexpr auto kStreamCheck = std::chrono::milliseconds(200);
// A page opens one stream per tab; more than this are refused.
constexpr std::size_t kMaxStreams = 16;
constexpr std::size_t kMaxReportBytes = 64u << 20;

bool same_secret(std::string_view a, std::string_view b) {
  // Compares in time independent of where the texts differ.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void set_common_headers(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Referrer-Policy", "no-referrer");
}

void reply_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(to_json_text(body), "application/json; charset=utf-8");
}

}  // namespace

void BrowserWindow::open_address(const std::string&, const std::filesystem::path& file) {
  hub_.push("__tavroOpenReport", Json{{"name", file.filename().string()}});
}

BrowserServer::BrowserServer(AgentAPI& api, platform::Random& random, std::string_view main_page,
                             std::string_view hud_page)
    : api_(api), main_page_(main_page), hud_page_(hud_page) {
  unsigned char bytes[24];  // 192 bits
  random.fill(bytes, sizeof bytes);
  token_ = to_hex(bytes, sizeof bytes);
}

BrowserServer::~BrowserServer() { stop(); }

std::string BrowserServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/#token=" + token_;
}

Result<int> BrowserServer::start(const Options& options) {
  const ConnectionLimits limits;
  server_ = std::make_unique<GuardedServer>(limits);
  server_->set_payload_max_length(PAGE_JSON_MAX_BYTES);
  // What the Keep-Alive header tells the browser; the connections themselves keep to `limits`.
  server_->set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idle_time).count());
  server_->set_keep_alive_max_count(limits.max_requests);
  install_routes(options.test_hooks);

  const int port = options.port == 0 ? server_->bind_to_any_port("127.0.0.1")
                                     : (server_->bind_to_port("127.0.0.1", options.port) ? options.port : -1);
  if (port <= 0) {
    server_.reset();
    return fail("Could not listen on 127.0.0.1:" + std::to_string(options.port) +
                " (the port may be in use by another program)");
  }
  port_ = port;
  server_->widen_backlog(512);
  thread_ = start_thread("browser-listener", [this] { server_->listen_after_bind(); });
  // stop() only works on a running server, so start() returns once it runs.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

void BrowserServer::stop() {
  hub_.close_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

void BrowserServer::install_routes(bool test_hooks) {
  httplib::Server& s = *server_;

  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    set_common_headers(res);
    // Only a request with the token keeps its connection open (the token check below says so).
    res.set_header("Connection", "close");
    const std::string port = std::to_string(port_);
    const std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
      reply_json(res, 403, {{"ok", false}, {"error", "Forbidden host"}});
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port) {
        reply_json(res, 403, {{"ok", false}, {"error", "Forbidden origin"}});
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    if (req.path.starts_with("/api/") && !same_secret(req.get_header_value("X-Tavro-Token"), token_)) {
      reply_json(res, 403, {{"ok", false}, {"error", "Missing or wrong token"}});
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.path.starts_with("/api/")) {
      res.headers.erase("Connection");
      GuardedServer::trust_current_request();
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  s.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(main_page_, "text/html; charset=utf-8");
  });
  s.Get("/hud", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(hud_page_, "text/html; charset=utf-8");
  });

  // The main page's facade and the HUD page's facade take their calls the same way.
  auto take_calls = [this](bool hud) {
    return [this, hud](const httplib::Request& req, httplib::Response& res) {
      const CallAnswer answer = answer_call_body(
          [this, hud](std::string method, Json args, std::function<void(CallResult)> done) {
            if (hud)
              api_.call_hud_async(std::move(method), std::move(args), std::move(done));
            else
              api_.call_async(std::move(method), std::move(args), std::move(done));
          },
          req.body);
      reply_json(res, answer.status, answer.body);
    };
  };
  s.Post("/api/call", take_calls(false));
  s.Post("/api/hud/call", take_calls(true));

  s.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    if (hub_.stream_count() >= kMaxStreams) {
      reply_json(res, 503, {{"ok", false}, {"error", "Too many event streams are open"}});
      return;
    }
    auto stream = hub_.subscribe();
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream, first = true, quiet = std::chrono::milliseconds(0)](size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            static constexpr std::string_view hello = ": connected\n\n";
            return sink.write(hello.data(), hello.size());
          }
          // Short waits, so that a reader that has gone is noticed (and its stream freed) at once.
          if (GuardedServer::current_peer_gone()) return false;
          std::optional<std::string> events = stream->next(kStreamCheck);
          if (!events) {
            sink.done();
            return true;
          }
          if (events->empty()) {
            quiet += kStreamCheck;
            if (quiet < kKeepAlive) return true;
            *events = ": keep-alive\n\n";
          }
          quiet = std::chrono::milliseconds(0);
          return sink.is_writable() && sink.write(events->data(), events->size());
        },
        [this, stream](bool) { hub_.unsubscribe(stream); });
  });

  // A report's text, for the page to show over itself (a browser page cannot open local files).
  // The name is checked before anything is opened, and only a regular file directly inside the
  // reports folder (battery reports: logs/battery) is read: no link is followed and a FIFO or
  // device is never waited on.
  s.Get("/api/report", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.get_param_value("name");
    const bool battery = name.starts_with("battery-report-");  // they are kept with the logs
    const bool plain_name = (name.starts_with("report-") || battery) && name.ends_with(".html") &&
                            name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                            name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
    const std::filesystem::path folder = battery ? api_.paths().logs / "battery" : api_.paths().reports;
    auto text = plain_name ? platform::read_file_inside(folder, name, kMaxReportBytes)
                           : Result<std::string>(fail("not a report name"));
    if (!text) {
      reply_json(res, 404, {{"ok", false}, {"error", "No such report"}});
      return;
    }
    res.set_content(*text, "text/html; charset=utf-8");
  });

  if (test_hooks) {
    // Lets a test make the native side push, as a scan or the tray would.
    s.Post("/api/test/push", [this](const httplib::Request& req, httplib::Response& res) {
      const Json body = parse_page_json(req.body).value_or(Json());
      if (!body.is_object() || !body.value("fn", Json()).is_string()) {
        reply_json(res, 400, {{"ok", false}, {"error", "expected {\"fn\": text, \"arg\": value}"}});
        return;
      }
      std::optional<Json> arg;
      if (body.contains("arg")) arg = body["arg"];
      const size_t streams = hub_.stream_count();
      api_._js(body["fn"].get<std::string>(), arg);
      reply_json(res, 200, {{"ok", true}, {"streams", streams}});
    });
    // The tray's "Quick Chat", which browser mode has no tray to click.
    s.Post("/api/test/quick-chat", [this](const httplib::Request&, httplib::Response& res) {
      api_.quick_chat();
      reply_json(res, 200, {{"ok", true}});
    });
  }
}

}  // namespace tavro::app
