// The browser-mode server under attack from the same machine: bodies built to crash it,
// connections built to hold its threads, and report names built to hang it.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>
#include <vector>

#include "app/browser_server_connections.h"
#include "server_fixture.h"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;

// Opens a plain loopback socket, which lets a test send half a request or nothing at all. The
// caller owns the descriptor and closes it; -1 means no connection.
int connect_to(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The descriptor is tested first, so connect() never gets an invalid one, and only an opened
  // socket is closed on failure.
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

bool send_text(int fd, const std::string& text) {
  // Without MSG_NOSIGNAL, writing to a connection the server has closed would end the test process
  // with SIGPIPE. A partial send counts as failure.
  return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Reads what the server sends until it closes the connection; false when it is still open
// after `limit`.
bool read_until_closed(int fd, std::chrono::milliseconds limit, std::string* seen = nullptr) {
  // The end is fixed once, so data that keeps arriving cannot extend the wait.
  const auto end = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Checked before poll(), which would wait forever on a negative timeout. Less than a
    // millisecond left rounds to 0 and counts as expired.
    if (left <= 0ms) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted wait goes back to the clock check instead of being taken for a
    // close.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    // Zero is an orderly close and a negative result an error such as a reset; both mean the
    // connection is over.
    if (n <= 0) return true;
    if (seen) seen->append(buf, static_cast<size_t>(n));
  }
}

std::string percent_encoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because isalnum() must not get a negative value and the shift below has to give an
  // index from 0 to 15.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high half comes first: "/" is 0x2F, so 2 and 15 give "%2F".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

TEST(BrowserServerHostile, BodiesThatWouldCrashOrSayNothingAreRefusedWithTheReason) {
  ServerFixture f;
  // As many closing brackets follow as opening ones, so the bodies are well-formed and only their
  // depth can be refused. A parser that recursed once per bracket could run out of stack.
  const std::string deep(300000, '[');
  const std::string deep_end(300000, ']');
  const struct {
    const char* what;
    std::string body;
    int status;
    const char* error_part;
  } cases[] = {
      {"deeply nested arguments", R"({"method":"get_settings","args":[)" + deep + deep_end + "]}", 400,
       "nested too deeply"},
      {"deeply nested setting", R"({"method":"save_settings","args":[{"theme":)" + deep + deep_end + "}]}", 400,
       "nested too deeply"},
      {"broken UTF-8 in a text", "{\"method\":\"get_settings\",\"args\":[\"\xff\xfe\"]}", 400, "invalid string"},
      {"number out of range", R"({"method":"get_settings","args":[1e999]})", 400, "number overflow"},
      {"not an object", R"([1,2])", 400, "not array"},
      {"no method", R"({"args":[]})", 400, "method name"},
  };
  for (const auto& c : cases) {
    auto res = f.client().Post("/api/call", f.auth(), c.body, "application/json");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    // Parsing without exceptions turns a malformed answer into a discarded value, which the next
    // check reports together with the body.
    const Json body = Json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.what << ": " << res->body;
    EXPECT_FALSE(body["ok"].get<bool>()) << c.what;
    EXPECT_NE(body["error"].get<std::string>().find(c.error_part), std::string::npos) << c.what << ": " << body;
  }
  // One byte over the limit. Spaces are no JSON either, so 413 instead of 400 shows that the size
  // was judged first.
  auto big = f.client().Post("/api/call", f.auth(), std::string(PAGE_JSON_MAX_BYTES + 1, ' '), "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  // Still alive and answering.
  auto ok = f.client().Post("/api/call", f.auth(), R"({"method":"get_settings"})", "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
}

TEST(BrowserServerHostile, SlowHeadersNeitherStarveCallsNorStayOpen) {
  ServerFixture f;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(f.port) + "\r\n";
  std::vector<int> slow;
  for (int i = 0; i < 40; ++i) {
    const int fd = connect_to(f.port);
    ASSERT_GE(fd, 0);
    // No blank line follows, so the server keeps waiting for the rest of the headers.
    ASSERT_TRUE(send_text(fd, "POST /api/call HTTP/1.1\r\n" + host));
    slow.push_back(fd);
  }
  // One header line every 300 ms on each, for as long as the server keeps them.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (int n = 0; !stop; ++n) {
      // Results are ignored, since the server may have closed some of these connections already.
      for (int fd : slow) send_text(fd, "X-Slow-" + std::to_string(n) + ": 1\r\n");
      std::this_thread::sleep_for(300ms);
    }
  });

  auto c = f.client();
  // Bounds the wait for a connection, so a server with no room left fails the test sooner.
  c.set_connection_timeout(5, 0);
  auto call = c.Post("/api/call", f.auth(), R"({"method":"get_settings"})", "application/json");
  ASSERT_TRUE(call) << "a real call was not answered while slow connections were open";
  EXPECT_EQ(call->status, 200);

  // The headers have a total time limit, however steadily the lines come.
  for (int fd : slow) EXPECT_TRUE(read_until_closed(fd, 20s));
  // The sending thread is joined before the sockets are closed; otherwise it could write to a
  // descriptor number that had been reused.
  stop = true;
  trickle.join();
  for (int fd : slow) close(fd);
}

TEST(BrowserServerHostile, ARequestWithoutTheTokenGetsOneAnswerAndItsConnectionCloses) {
  ServerFixture f;
  const int fd = connect_to(f.port);
  ASSERT_GE(fd, 0);
  // The request is complete, has a correct length and asks for keep-alive, so the missing token is
  // the reason for the refusal, and the close happens against the client's wish.
  const std::string body = R"({"method":"get_settings"})";
  ASSERT_TRUE(send_text(fd, "POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(f.port) +
                                "\r\nConnection: keep-alive\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body));
  std::string seen;
  EXPECT_TRUE(read_until_closed(fd, 10s, &seen));
  EXPECT_TRUE(seen.starts_with("HTTP/1.1 403")) << seen;
  close(fd);
}

TEST(BrowserServerHostile, EventStreamsTakeNoCallThreadsAndAreFreedWhenTheirReaderGoes) {
  ServerFixture f;
  const std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(f.port) +
                              "\r\nX-Tavro-Token: " + f.server.token() + "\r\n\r\n";
  std::vector<int> streams;
  for (int i = 0; i < 30; ++i) {
    const int fd = connect_to(f.port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_text(fd, request));
    streams.push_back(fd);
  }
  // Every stream is either taken or refused; none waits for a thread.
  size_t answered = 0;
  for (int fd : streams) {
    pollfd p{fd, POLLIN, 0};
    // A closed connection is readable too, so a refusal counts as an answer whether it is sent as
    // a response or as a close.
    if (poll(&p, 1, 10000) == 1) ++answered;
  }
  EXPECT_EQ(answered, streams.size());
  // If every stream had been refused, the checks that follow would pass without testing anything.
  EXPECT_GT(f.server.stream_count(), 0u);

  // The thirty streams are still held open on this side while the ordinary call is made.
  auto c = f.client();
  auto call = c.Post("/api/call", f.auth(), R"({"method":"get_settings"})", "application/json");
  ASSERT_TRUE(call) << "a real call was not answered while event streams were open";
  EXPECT_EQ(call->status, 200);

  for (int fd : streams) close(fd);
  // The server may need a moment to notice that a reader has gone, so the count is polled for up
  // to five seconds.
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (f.server.stream_count() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(f.server.stream_count(), 0u) << "closed streams still hold their place";
}

TEST(BrowserServerHostile, ReportNamesAreCheckedBeforeAnythingIsOpened) {
  ServerFixture f;
  std::filesystem::create_directories(f.paths.reports);
  fakes::write_text_file(f.paths.reports / "report-20260101-101010.html", "<p>the report</p>");
  fakes::write_text_file(f.dir / "secret.html", "secret");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // server that opened it first would give no answer.
  ASSERT_EQ(mkfifo((f.paths.reports / "report-fifo.html").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((f.dir / "outside-fifo").c_str(), 0600), 0);
  // The name looks like a report, but the link leads to a file outside the reports folder.
  std::filesystem::create_symlink(f.dir / "secret.html", f.paths.reports / "report-link.html");
  std::filesystem::create_directory(f.paths.reports / "report-folder.html");

  const std::string outside_fifo = (f.dir / "outside-fifo").string();
  for (const std::string& name : {outside_fifo, std::string("report-fifo.html"), std::string("report-link.html"),
                                 std::string("report-folder.html"), std::string("report-../secret.html"),
                                 std::string("report-missing.html")}) {
    // Encoding carries the slashes of the absolute path inside the query value.
    auto res = f.client().Get("/api/report?name=" + percent_encoded(name), f.auth());
    ASSERT_TRUE(res) << name << ": no answer";
    EXPECT_EQ(res->status, 404) << name;
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << name;
  }
  // The ordinary report is still served, so the 404s above come from the names and file kinds, not
  // from a folder that cannot be read.
  auto good = f.client().Get("/api/report?name=report-20260101-101010.html", f.auth());
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200);
  EXPECT_EQ(good->body, "<p>the report</p>");
}

TEST(BrowserServerHostile, WhenTooManyConnectionsWaitTheOldestIsClosedAndANewRequestIsServed) {
  ConnectionLimits limits;
  limits.max_untrusted = 4;
  limits.header_time = std::chrono::minutes(1);  // only being pushed out closes a silent one here
  // Uses the connection layer alone, without token or API, so small limits can be set.
  GuardedServer server(limits);
  server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // Listening blocks until stop(), so it needs a thread of its own.
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);

  std::vector<int> silent;
  for (int i = 0; i < 4; ++i) {
    silent.push_back(connect_to(port));
    ASSERT_GE(silent.back(), 0);
  }
  // A connect can succeed before the server has counted the connection; starting early would leave
  // a place free and push nobody out.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (server.connection_count() < 4 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(server.connection_count(), 4u);

  // This is the fifth connection with four places taken, so it can be served only if a silent one
  // makes room.
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(5, 0);
  auto res = c.Get("/ping");
  ASSERT_TRUE(res) << "a new request was not served while the waiting places were taken";
  EXPECT_EQ(res->body, "pong");
  // The server admits connections in the order their threads start, so which silent one was the
  // oldest is the server's to say: one of them is closed, the others still wait.
  size_t closed = 0;
  // Waits up to 3 s on each until the closed one is found, then 200 ms on the rest. If the second
  // is the closed one, that is 3 s, next to nothing, then twice 200 ms.
  for (int fd : silent) closed += read_until_closed(fd, closed == 0 ? 3s : 200ms) ? 1 : 0;
  EXPECT_EQ(closed, 1u) << "a waiting connection was not pushed out";

  // The listener uses the server by reference and has to be joined before the server is destroyed.
  server.stop();
  listener.join();
  for (int fd : silent) close(fd);
}

}  // namespace
}  // namespace tavro::app
