// The diagnostics' bridge methods and the chat turns they feed, on a machine without an event log.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app_fixture.h"
#include "base/file_text.h"
#include "scan/scan_service.h"

namespace tavro::app {
namespace {

// Keeps the chat answers the app pushes so a test can take them one by one. The mutex guards the
// list, since an answer may arrive on another thread while the test waits in next().
struct Pushes final : PushTarget {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Json> replies;
  void push(std::string_view f, const std::optional<Json>& a) override {
    // Pushes under other names, or without a payload, are dropped before the lock is taken, so
    // next() hands out nothing but chat answers.
    if (f != "onChatResponse" || !a) return;
    std::lock_guard lock(mutex);
    replies.push_back(*a);
    changed.notify_all();
  }
  void open_address(const std::string&, const std::filesystem::path&) override {}
  // Takes the oldest answer first. The predicate is checked before waiting, so an answer pushed
  // before this call is returned at once and not missed. When the time runs out the result is JSON
  // null.
  Json next() {
    std::unique_lock lock(mutex);
    // A generous bound only so that a broken turn fails the test instead of hanging it.
    if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return !replies.empty(); })) return nullptr;
    Json r = replies.front();
    replies.erase(replies.begin());
    return r;
  }
};

TEST(DiagnosticsMethods, EventQueriesAnswerEmptyWithAReasonOrAnError) {
  AppFixture f;
  // A bad hours value still gets the usual shape, with an empty list and a zero total, and the
  // error beside it.
  const Json bad = f.api->call("get_events", {"abc"}).value;
  EXPECT_EQ(bad["events"], Json::array());
  EXPECT_EQ(bad["summary"].dump(), R"({"total":0})");
  EXPECT_EQ(bad["error"], "The hours value \"abc\" is not a whole number.");
  // Without an argument the query gets as far as reading the log. That failure is reported as a
  // hint in two languages, not as an error.
  const Json none = f.api->call("get_events", Json::array()).value;
  EXPECT_EQ(none["summary"]["total"], 0);
  EXPECT_EQ(none["hint"], "The system journal could not be read: this system's event log is not available to Tavro");
  EXPECT_EQ(none["hint_ja"], "システムジャーナルを読み込めませんでした: this system's event log is not available to Tavro");
  // The crash query answers a bare list, so a bad number and an unreadable log look the same to
  // the caller.
  EXPECT_EQ(f.api->call("get_crash_events", {"soon"}).value, Json::array());
  EXPECT_EQ(f.api->call("get_crash_events", {"24"}).value, Json::array());
}

TEST(DiagnosticsMethods, ScriptErrorsGoToTheirOwnLogAndTheAnswerIsAlwaysOk) {
  AppFixture f;
  // Each report becomes one line: the clock's time, a space, then the argument as compact JSON.
  // The second report looks like a path but is logged as a quoted string.
  EXPECT_EQ(f.api->call("report_js_error", Json::array({Json{{"message", "x is undefined"}}})).value, (Json{{"ok", true}}));
  EXPECT_EQ(f.api->call("report_js_error", {"../../etc/passwd"}).value, (Json{{"ok", true}}));
  const std::string text = read_file_text(f.paths.logs / "js-errors.log").value_or("");
  EXPECT_EQ(text, "2026-03-14 09:26:53 {\"message\":\"x is undefined\"}\n2026-03-14 09:26:53 \"../../etc/passwd\"\n");
}

TEST(DiagnosticsMethods, BriefingAndActionsThroughTheBridge) {
  AppFixture f;
  EXPECT_EQ(f.api->call("get_briefing", {false, false}).value["available"], true);
  EXPECT_EQ(f.api->call("dismiss_briefing", Json::array()).value, (Json{{"ok", true}}));
  // Dismissing counts as shown for the day. The next line gets the briefing all the same, because
  // its first argument is true.
  EXPECT_EQ(f.api->call("get_briefing", Json::array()).value["reason"], "already_shown_today");
  EXPECT_EQ(f.api->call("get_briefing", {true, false}).value["date"], "2026-03-14");

  // An unknown action leaves no log entry, while a known one that fails does: the log goes from 0
  // entries to 1.
  EXPECT_EQ(f.api->call("execute_action", {"format_disk"}).value["error"], "Unknown action");
  EXPECT_EQ(f.api->call("get_action_log", Json::array()).value, Json::array());
  EXPECT_EQ(f.api->call("execute_action", {"organize_files"}).value["ok"], false);
  EXPECT_EQ(f.api->call("get_action_log", Json::array()).value.size(), 1u);
  EXPECT_EQ(f.api->call("get_action_info", {"organize_files"}).value["page"], "organize");
  const Json run = f.api->call("run_troubleshoot", Json::array()).value;
  EXPECT_TRUE(run["issues"].is_array());
  EXPECT_TRUE(run["metrics"].is_object());
  EXPECT_EQ(run["event_count"], 0);
}

// The scan rules judge the record of the scan started in this run, and nothing before one.
TEST(DiagnosticsMethods, TheTroubleshooterJudgesTheScanStartedInThisRun) {
  AppFixture f;
  // 100 GiB in total with 5 GiB free, so 95 of 100 are used, which gives the 95% in the
  // description below.
  f.probe.disk = platform::DiskUsage{100ull << 30, 5ull << 30};
  const auto issue_ids = [&f] {
    std::vector<std::string> out;
    const Json run = f.call("run_troubleshoot");
    for (const Json& i : run["issues"]) out.push_back(i["id"]);
    return out;
  };
  // The disk is nearly full already, yet nothing is reported, because no scan has run.
  EXPECT_EQ(issue_ids(), std::vector<std::string>{});
  ASSERT_EQ(f.call("start_scan", {true}), (Json{{"ok", true}}));
  // start_scan answers before the scan is done. Without this wait the troubleshooter could run
  // before the record is complete.
  f.api->scans().wait_idle();
  EXPECT_EQ(issue_ids(), std::vector<std::string>{"critical_disk_space"});
  const Json issue = f.call("run_troubleshoot")["issues"][0];
  EXPECT_EQ(issue["title"], "Critical: Only 5.0 GB free on / drive");
  EXPECT_EQ(issue["description"], "Disk is 95% full (5.0 GB free of 100.0 GB).");
}

TEST(DiagnosticsMethods, TheChatBriefsAndTriagesWithoutTheModel) {
  AppFixture f;
  Pushes pushes;
  // The window must be bound before the chat call: the call itself returns an interim line, and
  // the full answer comes later as a push.
  f.api->set_window(&pushes);
  EXPECT_EQ(f.api->call("chat", {"morning briefing"}).value["content"], "Pulling your morning briefing…");
  const Json briefing = pushes.next();
  EXPECT_EQ(briefing["type"], "text");
  EXPECT_TRUE(briefing["content"].get<std::string>().starts_with("Good morning. Here's the overnight briefing (2026-03-14)."));
  EXPECT_EQ(briefing["extra"]["briefing"]["available"], true);
  // The chat showed it: the page's card is not due again today.
  EXPECT_EQ(f.api->call("get_briefing", Json::array()).value["available"], false);

  // The pasted traceback, not a command, leads to the triage. It holds no time, so the timestamp
  // in the answer is null.
  const Json thinking = f.api->call("chat", {"my app died:\nTraceback (most recent call last):\n  File \"a.py\", line 1"}).value;
  EXPECT_EQ(thinking["content"], "Checking the event log for correlated entries…");
  const Json triage = pushes.next();
  EXPECT_EQ(triage["content"], "Here's what I can tell from the paste:\n• The system didn't log any Critical/Error events "
                               "in that window.\n• Open Events to see the raw entries.");
  // Comparing the dumped text also pins the key order: timestamp comes before event_count, so keys
  // stay as inserted and are not sorted.
  EXPECT_EQ(triage["extra"].dump(), R"({"triage":{"timestamp":null,"event_count":0,"nearest_source":null}})");
}

}  // namespace
}  // namespace tavro::app
