/*
 * Feeds raw window messages to take_window_message and records which calls reach the facade and
 * which replies go back. A message with an id gets one reply, even when it is refused before any
 * call is made. A message without a usable id gets neither, however malformed it is.
 */
#include "app/desktop_bridge.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavro::app {
namespace {

struct Reply {
  Json id;
  CallResult result;
};

// The desktop message handler without a window: what it hands to the facade and what it answers.
struct Transport {
  std::vector<std::string> called;
  std::vector<Reply> replies;

  void take(std::string_view text) {
    take_window_message(
        [this](std::string method, Json, std::function<void(CallResult)> done) {
          called.push_back(method);
          done({true, Json("fine"), {}});
        },
        text, [this](const Json& id, const std::string&, CallResult r) { replies.push_back({id, std::move(r)}); });
  }
};

TEST(DesktopBridge, MessagesTooDeepTooLargeOrBrokenAreAnsweredWithTheReasonWithoutACall) {
  // Valid JSON, but nested 300,000 levels deep, which could exhaust the stack of a recursive
  // parser.
  const std::string deep = std::string(300000, '[') + std::string(300000, ']');
  // The size case passes the limit because its argument alone has PAGE_JSON_MAX_BYTES characters.
  // In the UTF-8 case, 0xC3 must be followed by a continuation byte, and 0x28 is none.
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"deep arguments", R"({"id":5,"method":"get_settings","args":[)" + deep + "]}", "nested too deeply"},
      {"deep id", R"({"id":5,"method":"get_settings","args":[],"x":)" + deep + "}", "nested too deeply"},
      {"too large", R"({"id":5,"method":"save_settings","args":[")" + std::string(PAGE_JSON_MAX_BYTES, 'a') + "\"]}",
       "too large"},
      {"broken UTF-8", "{\"id\":5,\"method\":\"get_settings\",\"args\":[\"\xc3\x28\"]}", "invalid string"},
      {"no method name", R"({"id":5,"method":7})", "method name"},
  };
  for (const auto& c : cases) {
    Transport t;
    t.take(c.text);
    EXPECT_TRUE(t.called.empty()) << c.what;
    ASSERT_EQ(t.replies.size(), 1u) << c.what;
    // The id has to be recovered from a message that is refused as a whole, or the page could not
    // tell which call failed.
    EXPECT_EQ(t.replies[0].id, 5) << c.what;
    EXPECT_FALSE(t.replies[0].result.ok) << c.what;
    EXPECT_NE(t.replies[0].result.error.find(c.reason), std::string::npos) << c.what << ": " << t.replies[0].result.error;
  }
}

TEST(DesktopBridge, ACallIsAnsweredOnceAndAMessageWithoutAnIdIsNotOurs) {
  Transport t;
  // The args are left out here, and the call is still made.
  t.take(R"({"id":"a1","method":"get_settings"})");
  ASSERT_EQ(t.called, std::vector<std::string>{"get_settings"});
  ASSERT_EQ(t.replies.size(), 1u);
  EXPECT_EQ(t.replies[0].id, "a1");
  EXPECT_EQ(t.replies[0].result.value, "fine");

  Transport other;
  other.take(R"({"method":"get_settings","args":[]})");
  other.take("not json at all");
  other.take(std::string(100000, '['));
  EXPECT_TRUE(other.called.empty());
  EXPECT_TRUE(other.replies.empty());
}

}  // namespace
}  // namespace tavro::app
