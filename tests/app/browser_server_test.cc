/*
 * Tests the browser-mode server over real HTTP on the loopback address, with ServerFixture
 * supplying the server, its clients and the token header. Calls are posted as JSON to /api/call,
 * or to /api/hud/call, which accepts fewer methods, and the bridge's answer comes back in the
 * body. Pushes arrive on /api/events, a stream that stays open, so the tests read it on a second
 * thread and must end it before joining.
 */
#include "app/browser_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>

#include "server_fixture.h"

namespace tavro::app {
namespace {

TEST(BrowserServer, AddressCarriesAFreshTokenOfAtLeast128Bits) {
  ServerFixture f;
  // At four bits a character, 32 characters carry 128 bits.
  EXPECT_GE(f.server.token().size(), 32u);
  // The token follows the "#", a part of the address that browsers do not send in requests.
  EXPECT_EQ(f.server.address(), "http://127.0.0.1:" + std::to_string(f.port) + "/#token=" + f.server.token());
  BrowserServer next_run(*f.api, f.os.random, "", "");
  EXPECT_NE(next_run.token(), f.server.token());
}

TEST(BrowserServer, ServesThePageAndAnswersCallsWithTheToken) {
  ServerFixture f;
  auto c = f.client();
  // Fetched without the token: the page has to load before its script can read the token from the
  // address.
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<html>main page</html>");
  // Without this header a browser keeps pages of other origins from reading the answer.
  EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));

  auto call = c.Post("/api/call", f.auth(), R"({"method":"get_settings","args":[]})", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->status, 200);
  const Json body = Json::parse(call->body);
  EXPECT_TRUE(body["ok"].get<bool>());
  EXPECT_EQ(body["value"]["version"], "1.1.0");

  auto hud = c.Post("/api/hud/call", f.auth(), R"({"method":"get_stats","args":[]})", "application/json");
  ASSERT_TRUE(hud);
  EXPECT_TRUE(Json::parse(hud->body)["value"].contains("cpu")) << hud->body;
  // The main endpoint has just answered this method; here it is unknown. The args are left out,
  // which is allowed.
  auto hud_only = c.Post("/api/hud/call", f.auth(), R"({"method":"get_settings"})", "application/json");
  ASSERT_TRUE(hud_only);
  EXPECT_EQ(Json::parse(hud_only->body)["error"], "Unknown method: get_settings");

  // _js is a member of the API class but not a method the bridge offers.
  auto unknown = c.Post("/api/call", f.auth(), R"({"method":"_js","args":["x"]})", "application/json");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(Json::parse(unknown->body), (Json{{"ok", false}, {"error", "Unknown method: _js"}}));
}

TEST(BrowserServer, RefusesMissingOrWrongTokensForeignHostsAndForeignOrigins) {
  ServerFixture f;
  const std::string port = std::to_string(f.port);
  std::string wrong = f.server.token();
  // Changes only the last character, and surely changes it: "0" becomes "1", anything else becomes
  // "0". Length and beginning stay right, so a partial comparison would let it through.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  const std::string call = R"({"method":"get_settings","args":[]})";
  const struct {
    const char* what;
    httplib::Headers headers;
    const char* path;
  } cases[] = {
      {"no token", {}, "/api/call"},
      {"wrong token", {{"X-Tavro-Token", wrong}}, "/api/call"},
      {"short token", {{"X-Tavro-Token", f.server.token().substr(0, 8)}}, "/api/call"},
      {"foreign host", f.auth({{"Host", "attacker.example:" + port}}), "/api/call"},
      {"wrong port in host", f.auth({{"Host", "127.0.0.1:1"}}), "/api/call"},
      {"foreign origin", f.auth({{"Origin", "http://attacker.example"}}), "/api/call"},
      {"origin on another port", f.auth({{"Origin", "http://127.0.0.1:1"}}), "/api/call"},
      {"null origin", f.auth({{"Origin", "null"}}), "/api/call"},
      {"push stream without token", {}, "/api/events"},
      {"page through a foreign host", {{"Host", "attacker.example:" + port}}, "/"},
  };
  for (const auto& c : cases) {
    auto client = f.client();
    auto res = std::string(c.path) == "/api/call" ? client.Post(c.path, c.headers, call, "application/json")
                                                  : client.Get(c.path, c.headers);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 403) << c.what;
    // The settings contain a version, so its absence shows that no result came along with the 403.
    EXPECT_EQ(res->body.find("version"), std::string::npos) << c.what;
  }
  // Our own origin is fine.
  auto ok = f.client().Post("/api/call", f.auth({{"Origin", "http://127.0.0.1:" + port}}), call, "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
}

TEST(BrowserServer, PushesReachTheEventStream) {
  ServerFixture f;
  std::promise<std::string> got;
  std::thread reader([&] {
    auto c = f.client();
    std::string seen;
    bool done = false;
    c.Get("/api/events", f.auth(), [&](const char* data, size_t size) {
      seen.append(data, size);
      // Chunks may split an event, so the text must end with a blank line. The leading line breaks
      // require something before the data event, so the opening of the stream alone is not enough.
      if (!done && seen.find("\n\ndata: ") != std::string::npos && seen.ends_with("\n\n")) {
        done = true;
        got.set_value(seen);
        // Returning false makes the client drop the transfer, which ends the Get on this thread.
        return false;
      }
      return true;
    });
    // Fulfils the promise if the stream ended early, so the main thread does not wait forever. The
    // flag prevents a second set_value(), which would throw.
    if (!done) got.set_value(seen);
  });
  // Wait until the stream is connected; pushes made before that are dropped.
  auto c = f.client();
  // The push that first reports one stream is the one the reader gets. Up to 200 tries 10 ms apart
  // give it about two seconds to connect.
  for (int i = 0; i < 200; ++i) {
    auto r = c.Post("/api/test/push", f.auth(), R"({"fn":"showPage","arg":"history"})", "application/json");
    ASSERT_TRUE(r);
    if (Json::parse(r->body)["streams"] == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string text = got.get_future().get();
  reader.join();
  EXPECT_NE(text.find("data: {\"fn\":\"showPage\",\"arg\":\"history\"}\n\n"), std::string::npos) << text;
}

TEST(BrowserServer, StopEndsOpenStreams) {
  auto f = std::make_unique<ServerFixture>();
  std::thread reader([&] {
    auto c = f->client();
    // The callback never asks to stop, so this returns only when the server ends the stream.
    c.Get("/api/events", f->auth(), [](const char*, size_t) { return true; });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  f->server.stop();
  reader.join();
  // Measured after the join, so the limit covers both stop() and the end of the reader.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace tavro::app
