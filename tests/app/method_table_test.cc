/*
 * Builds a small method table by hand, calls its entries by name with JSON arguments and checks
 * what comes back. A call that fits gives a value; one that doesn't fit, or whose handler throws,
 * gives a failed result carrying a message. The cases sit in local arrays walked in a loop, with
 * the case index printed so that a failing row can be found.
 */
#include "app/method_table.h"

#include <gtest/gtest.h>

namespace tavro::app {
namespace {

MethodTable sample_table() {
  MethodTable t;
  t.add("get_events", {{"hours", Json(168)}, {"max_level", Json(3)}}, [](const MethodArgs& a) {
    return Json{{"hours", a.integer(0)}, {"max_level", a.integer(1)}};
  });
  t.add("memory_list", {{"limit", Json(50)}, {"category", Json(nullptr)}}, [](const MethodArgs& a) {
    return Json{{"limit", a.integer(0)}, {"category", a.optional_text(1).value_or("<none>")}};
  });
  // std::nullopt means there is no default, so leaving out message is an error, while lang falls
  // back to en.
  t.add("chat", {{"message", std::nullopt}, {"lang", Json("en")}},
        [](const MethodArgs& a) { return Json(a.text(0) + "/" + a.text(1)); });
  // Throws on purpose, to show that an exception in a handler ends as a failed result and does not
  // escape from the call.
  t.add("explode", {}, [](const MethodArgs&) -> Json { throw std::runtime_error("disk on fire"); });
  return t;
}

TEST(MethodTable, PositionalArgumentsTakeTheDefaultsOfTheOnesLeftOut) {
  const MethodTable t = sample_table();
  // Arguments fill parameters from the left: {24} sets hours to 24 and leaves max_level at 3. A
  // null argument list counts as an empty one, and 24.0 passes as the whole number 24.
  const struct {
    const char* method;
    Json args;
    Json expected;
  } cases[] = {
      {"get_events", Json::array(), {{"hours", 168}, {"max_level", 3}}},
      {"get_events", {24}, {{"hours", 24}, {"max_level", 3}}},
      {"get_events", {24, 2}, {{"hours", 24}, {"max_level", 2}}},
      {"get_events", nullptr, {{"hours", 168}, {"max_level", 3}}},
      {"get_events", {24.0}, {{"hours", 24}, {"max_level", 3}}},
      {"memory_list", Json::array(), {{"limit", 50}, {"category", "<none>"}}},
      {"memory_list", {5, "health"}, {{"limit", 5}, {"category", "health"}}},
      {"chat", {"hi"}, "hi/en"},
      {"chat", {"hi", "ja"}, "hi/ja"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CallResult r = t.call(cases[i].method, cases[i].args);
    ASSERT_TRUE(r.ok) << "case " << i << ": " << r.error;
    EXPECT_EQ(r.value, cases[i].expected) << "case " << i;
  }
}

TEST(MethodTable, EveryBadCallIsAnsweredWithAMessage) {
  const MethodTable t = sample_table();
  // 18446744073709551615 is the largest unsigned 64-bit value and does not fit a signed one, so it
  // is refused rather than wrapped to -1.
  const struct {
    const char* method;
    Json args;
    const char* message_part;
  } cases[] = {
      {"no_such_method", Json::array(), "Unknown method: no_such_method"},
      {"_js", {"alert(1)"}, "Unknown method: _js"},
      {"chat", Json::array(), "missing argument 'message'"},
      {"chat", {42}, "argument 'message' must be a text, not a number"},
      {"get_events", {"many"}, "argument 'hours' must be a whole number"},
      {"get_events", {1.5}, "argument 'hours' must be a whole number"},
      {"get_events", {18446744073709551615ULL}, "argument 'hours' must be a whole number"},
      {"get_events", {1, 2, 3}, "takes 2 argument(s), 3 given"},
      {"get_events", Json::object(), "arguments must be a list"},
      {"explode", Json::array(), "disk on fire"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CallResult r = t.call(cases[i].method, cases[i].args);
    EXPECT_FALSE(r.ok) << "case " << i;
    EXPECT_NE(r.error.find(cases[i].message_part), std::string::npos) << "case " << i << ": " << r.error;
  }
}

TEST(MethodTable, NamesBeginningWithAnUnderscoreCannotBeAdded) {
  MethodTable t;
  // The refusal comes when the method is registered, and the failed add leaves no entry behind.
  EXPECT_THROW(t.add("_show_notification", {}, [](const MethodArgs&) { return Json(); }), std::invalid_argument);
  EXPECT_FALSE(t.has("_show_notification"));
}

}  // namespace
}  // namespace tavro::app
