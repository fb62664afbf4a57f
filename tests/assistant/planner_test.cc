/*
 * Follows a multi-step chat request from text to progress messages. split_steps cuts the message,
 * is_multi_step decides whether it counts as a plan, build_plan makes pending step records, and
 * PlanRunner hands each step's text to a handler and pushes its status. The splitter tests are
 * tables with both functions checked on each row; the runner tests pass a lambda as handler and a
 * Recorder as push target, then compare the pushes.
 */
#include "assistant/planner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "assistant/plan_runner.h"
#include "fakes/fake_platform.h"

namespace tavro::assistant {
namespace {

using Steps = std::vector<std::string>;

// Steps and multi are separate expectations because a message can split and still be no plan:
// "disk space, then cpu usage" gives two steps but has no action word, so multi is false.
struct SplitCase {
  const char* message;
  Steps steps;
  bool multi;
};

TEST(PlannerSplit, TableOfRequests) {
  // A bare "and" cuts when a word such as "open" follows it, so "find my file and open it" splits
  // while "open notepad and calculator" and "open a and opener" stay whole. "search and open" and
  // "locate and open" count as one request. A semicolon needs white space after it: "open a;;close
  // b" stays whole, and "open a; ; close b" drops the empty middle piece.
  const SplitCase cases[] = {
      {"close Notepad, then open Calculator, then find my resume",
       {"close Notepad", "open Calculator", "find my resume"}, true},
      {"open notepad; close chrome", {"open notepad", "close chrome"}, true},
      {"go to storage and then show insights", {"go to storage", "show insights"}, true},
      {"find my file and open it", {"find my file", "open it"}, true},
      {"search and open budget", {"search and open budget"}, false},
      {"open notepad and calculator", {"open notepad and calculator"}, false},
      {"scan and then show issues", {"scan", "show issues"}, false},
      {"disk space, then cpu usage", {"disk space", "cpu usage"}, false},
      {"close notepad, and open calc", {"close notepad,", "open calc"}, true},
      {"open notepad, close chrome", {"open notepad, close chrome"}, false},
      {"Open Notepad AND THEN Close Chrome", {"Open Notepad", "Close Chrome"}, true},
      {"open notepad , and then close chrome", {"open notepad", "close chrome"}, true},
      {"  open a;  then close b  ", {"open a", "close b"}, true},
      {"open a and opener", {"open a and opener"}, false},
      {"locate and open report", {"locate and open report"}, false},
      {"open a\u3000and\u3000close b", {"open a", "close b"}, true},
      {"open a;;close b", {"open a;;close b"}, false},
      {"open a; ; close b", {"open a", "close b"}, true},
      {"", {}, false},
  };
  // The row number goes into the failure text because some messages are empty or differ just in
  // their spaces.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(split_steps(c.message), c.steps) << "case " << i << ": " << c.message;
    EXPECT_EQ(is_multi_step(c.message), c.multi) << "case " << i << ": " << c.message;
  }
}

// Japanese input, curly quotes, corner brackets and dashes: words end at any character that is
// not a letter or digit of some script, and every Unicode space trims and separates.
TEST(PlannerSplit, UnicodeWordBoundariesSpacesAndPunctuation) {
  // The full-width comma and the ideographic comma are dropped before "then", as an ASCII comma
  // is. Quotes, brackets and dashes stay in the step, yet must not hide the action word next to
  // them. A message made up of Unicode spaces gives no steps, like an empty one.
  const SplitCase cases[] = {
      {"close\u3000Notepad\u3001then\u3000open\u3000Calculator", {"close\u3000Notepad", "open\u3000Calculator"}, true},
      {"close Notepad\uff0c then open Calculator", {"close Notepad", "open Calculator"}, true},
      {"\u201copen notepad\u201d then \u201cclose chrome\u201d", {"\u201copen notepad\u201d", "\u201cclose chrome\u201d"}, true},
      {"\u300copen notepad\u300d then \u300cclose chrome\u300d", {"\u300copen notepad\u300d", "\u300cclose chrome\u300d"}, true},
      {"\u2014open notepad; \u2014close chrome", {"\u2014open notepad", "\u2014close chrome"}, true},
      {"open notepad\u00a0and\u00a0close chrome", {"open notepad", "close chrome"}, true},
      {"\u3000\u3000open a\uff1b\u3000close b\u3000", {"open a", "close b"}, true},
      {"open a\uff1bclose b", {"open a\uff1bclose b"}, false},  // as ";", it needs a space after
      {"open notepad\u3001close chrome", {"open notepad\u3001close chrome"}, false},  // a comma alone
      // Letters of other scripts are still letters: no action word here.
      {"\u00f1open a; \u00e9close b", {"\u00f1open a", "\u00e9close b"}, false},
      {"open\u00e9 a; close\u4e00 b", {"open\u00e9 a", "close\u4e00 b"}, false},
      {"\u00a0\u3000", {}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(split_steps(c.message), c.steps) << "case " << i << ": " << c.message;
    EXPECT_EQ(is_multi_step(c.message), c.multi) << "case " << i << ": " << c.message;
  }
}

TEST(PlannerSplit, ActionWordsAreWholeWordsAndGoNeedsTo) {
  EXPECT_TRUE(has_action_word("please KILL chrome"));
  // The run of spaces between "go" and "to" may be of any length, but "go" without "to" does not
  // count.
  EXPECT_TRUE(has_action_word("go   to settings"));
  EXPECT_FALSE(has_action_word("go home"));
  EXPECT_FALSE(has_action_word("reopened files"));
  EXPECT_FALSE(has_action_word("scan the disk"));  // separates, but is no action
  EXPECT_FALSE(is_multi_step("kill chrome and kill notepad"));  // "kill" does not separate
}

TEST(PlannerBuild, StepRecordsAndPlanIds) {
  const Json plan = build_plan("open notepad; close chrome");
  ASSERT_EQ(plan.size(), 2u);
  // Indexes start at 0, so the second step has idx 1.
  EXPECT_EQ(plan[1], (Json{{"idx", 1}, {"text", "close chrome"}, {"status", "pending"}, {"result", ""}}));

  fakes::FakeRandom random;
  const std::string a = new_plan_id(random), b = new_plan_id(random);
  EXPECT_NE(a, b);
  for (const std::string& id : {a, b}) {
    ASSERT_EQ(id.size(), 8u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
}

// Flattens each push into one string so that a whole run compares as a list. A plan step becomes
// "idx status result", which leaves a trailing space while the result is empty, as in "0 running
// ". Other pushes keep the function name, followed by the argument as JSON text.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> pushes;
  // The returned function points back to this Recorder, which therefore has to outlive the runner
  // it is given to.
  PushFunction fn() {
    return [this](std::string_view function, const std::optional<Json>& arg) {
      // Plans run on their own threads, so two of them may push at the same moment.
      std::lock_guard lock(mutex);
      std::string text(function);
      if (function == "onPlanStep") {
        text = std::to_string((*arg)["idx"].get<int>()) + " " + (*arg)["status"].get<std::string>() + " " +
               (*arg)["result"].get<std::string>();
      } else if (arg) {
        text += " " + to_json_text(*arg);
      }
      pushes.push_back(text);
    };
  }
};

constexpr PlanPauses NO_PAUSE{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};

// Polls until done() holds; the limit only ends a test that has already failed, so it is far
// beyond what a loaded machine needs to start a thread.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Asks once more, so a condition that came true during the last sleep still counts.
  return done();
}

TEST(PlanRunner, SecondStepFailingSkipsTheRest) {
  Recorder rec;
  std::vector<std::string> asked;
  PlanRunner runner(
      [&](const std::string& text) {
        // Records what really reaches the handler: the third step must be absent here, not just
        // reported as skipped.
        asked.push_back(text);
        if (text == "open Calculator") return Json{{"type", "error"}, {"content", "No app named Calculator."}};
        return Json{{"type", "info"}, {"content", "Closed Notepad."}};
      },
      rec.fn(), NO_PAUSE);
  // The checks below need no waiting because run() carries the plan through before it returns,
  // unlike start().
  runner.run("abcd1234", build_plan("close Notepad, then open Calculator, then find my resume"));
  EXPECT_EQ(asked, (Steps{"close Notepad", "open Calculator"}));
  EXPECT_EQ(rec.pushes, (Steps{"0 running ", "0 done Closed Notepad.", "1 running ", "1 failed No app named Calculator.",
                               "2 skipped Skipped after failure"}));

  // A step whose handling throws (the database gone, say) fails like an error reply, instead of
  // leaving the step running for ever.
  Recorder thrown;
  PlanRunner throwing(
      [](const std::string& text) -> Json {
        if (text == "open Calculator") throw std::runtime_error("database is locked");
        return Json{{"type", "info"}, {"content", "Closed Notepad."}};
      },
      thrown.fn(), NO_PAUSE);
  throwing.run("abcd1234", build_plan("close Notepad, then open Calculator, then find my resume"));
  EXPECT_EQ(thrown.pushes, (Steps{"0 running ", "0 done Closed Notepad.", "1 running ", "1 failed database is locked",
                                  "2 skipped Skipped after failure"}));
}

TEST(PlanRunner, RepliesDecideResultsAndExtraPushes) {
  Recorder rec;
  const Json file_reply = {{"type", "file_results"}, {"content", "Found 1"}, {"items", Json::array()}};
  // The type is the same as in an ordinary reply, so it is the "confirm" entry that gets this one
  // forwarded whole to the chat.
  const Json question = {{"type", "info"}, {"content", "Delete 2 items?"},
                         {"confirm", {{"action", "empty_recycle_bin"}, {"token", "t"}}}};
  // The return type is spelled out because a braced list gives the compiler nothing to deduce it
  // from.
  PlanRunner runner(
      [&](const std::string& text) -> Json {
        if (text == "go to storage") return {{"type", "action"}, {"action", "navigate"}, {"page", "storage"}, {"content", "Opening Storage"}};
        if (text == "find my resume") return file_reply;
        if (text == "explain this") return {{"type", "thinking"}, {"content", "…"}};
        if (text == "empty the trash") return question;
        if (text == "fail quietly") return {{"type", "error"}};
        return {{"type", "data"}};
      },
      rec.fn(), NO_PAUSE);
  runner.run("p", build_plan("go to storage; find my resume; explain this; check cpu; empty the trash; fail quietly"));
  // An extra push comes between "running" and the closing status. A reply without content falls
  // back to "Done", or to "Failed" when its type is "error". The "thinking" reply gets a fixed
  // text in place of its own content.
  EXPECT_EQ(rec.pushes, (Steps{"0 running ", "showPage \"storage\"", "0 done Opening Storage", "1 running ",
                               "onChatResponse " + to_json_text(file_reply), "1 done Found 1", "2 running ",
                               "2 done Sent to AI — reply incoming", "3 running ", "3 done Done", "4 running ",
                               "onChatResponse " + to_json_text(question), "4 done Delete 2 items?", "5 running ",
                               "5 failed Failed"}));
}

TEST(PlanRunner, RunsOnItsOwnThreadAndStopsWhenDestroyed) {
  Recorder rec;
  std::atomic<int> calls{0};
  auto started = std::chrono::steady_clock::now();
  {
    // The first pause lies between the "running" push and the call of the handler, so the plan is
    // sure to be waiting there when the runner is destroyed.
    PlanRunner runner([&](const std::string&) { ++calls; return Json{{"type", "info"}, {"content", "ok"}}; }, rec.fn(),
                      PlanPauses{std::chrono::minutes(10), std::chrono::milliseconds(0)});
    runner.start("p1", build_plan("open a; open b"));
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(rec.mutex);
      return !rec.pushes.empty();
    }));
    // Restarted here so that the time the thread took to start is not counted, just the
    // destruction of the runner.
    started = std::chrono::steady_clock::now();
  }
  // Leaving the scope did not wait out the ten-minute pause, and the step never ran.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
  EXPECT_EQ(calls.load(), 0);
  // Read without the lock, which relies on the destructor having ended the plan's thread. The
  // interrupted step gets no closing status.
  EXPECT_EQ(rec.pushes, (Steps{"0 running "}));
}

TEST(PlanRunner, TwoPlansRunConcurrently) {
  Recorder rec;
  std::atomic<int> calls{0};
  {
    PlanRunner runner([&](const std::string&) { ++calls; return Json{{"type", "info"}}; }, rec.fn(),
                      PlanPauses{std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
    runner.start("p1", build_plan("open a; open b"));
    runner.start("p2", build_plan("open c; open d"));
    // Waits inside the scope, since destroying the runner earlier would cut the plans short.
    EXPECT_TRUE(eventually([&] {
      std::lock_guard lock(rec.mutex);
      // Two plans of two steps, each pushing "running" and "done", make 8. The plans may
      // interleave, so the count is checked and not the order.
      return rec.pushes.size() >= 8;
    }));
  }
  EXPECT_EQ(calls.load(), 4);
  EXPECT_EQ(rec.pushes.size(), 8u);
}

}  // namespace
}  // namespace tavro::assistant
