/*
 * Sends messages to a chat dispatcher and checks the reply that comes straight back from the call,
 * mostly by its type and exact text. A test first shapes the rig: a scan record, faked metrics, a
 * boot time, folders in the temporary home, or extra collaborators put in through the rig's seams.
 * The dispatcher is built on the first message, so seams must be set before that, while the scan
 * record and the fakes can change between messages. Rows of a table go to one rig in order, and
 * calls the rig recorded are checked afterwards.
 */
#include <gtest/gtest.h>

#include "base/file_text.h"
#include "assistant/chat_texts.h"
#include "base/text.h"
#include "chat_rig.h"
#include "scan/scan_outcome.h"

namespace tavro::assistant::testing {
namespace {

// One message with the type and text its reply must have. MinimizeSaysWhatHappened declares a
// local type of the same name, which hides this one there.
struct Case {
  const char* message;
  const char* type;
  const char* content;
};

// Sends the rows in order to the same rig, so a row can see what an earlier one changed. A
// mismatch doesn't stop the loop, and the printed message tells which row failed.
void expect_replies(ChatRig& rig, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const Json r = rig.say(c.message);
    // A missing key reads as an empty string, so it shows up as a mismatch on this row together
    // with the dumped reply.
    EXPECT_EQ(r.value("type", ""), c.type) << c.message << " → " << r.dump();
    EXPECT_EQ(r.value("content", ""), c.content) << c.message;
  }
}

TEST(ChatImmediate, GreetingFollowsTheLanguageAndHelpListsSixteenLines) {
  ChatRig rig;
  EXPECT_EQ(rig.say("hello", "ja"), (Json{{"type", "text"}, {"content", chat_text::GREETING_JA}}));
  // A language without its own greeting, here fr, falls back to the English one.
  EXPECT_EQ(rig.say("hello", "fr")["content"], chat_text::GREETING_EN);
  const Json help = rig.say("help");
  EXPECT_EQ(help["type"], "help");
  const auto lines = split(help["content"].get<std::string>(), "\n");
  // This has to end the test on failure, since lines[13] below would read past the end of a
  // shorter list.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines.front(), "I can help with:");
  EXPECT_EQ(lines[13], "• **Can my PC run?** — \"can my pc run valorant\", \"will cyberpunk work on my laptop\", "
                       "\"specs for fortnite\"");
  EXPECT_EQ(lines.back(), "• **General** — ask anything about your PC health");
  EXPECT_EQ(rig.say("   ")["content"], "Please type a message.");
}

TEST(ChatImmediate, FiguresWithoutAScanAskForOne) {
  // set_scan is not called, so last_scan_data hands over a null pointer. Each question then gets
  // its own hint, with type info instead of data.
  ChatRig rig;
  expect_replies(rig, {
                          {"how is my pc", "info", "No scan data yet — run a scan first."},
                          {"disk space", "info", "Run a scan to get disk info."},
                          {"list the issues", "info", "Run a scan to see issues."},
                          {"show me startup apps", "info", "Run a scan to see startup apps."},
                          {"explain issue 1", "info",
                           "No scan data yet — run a scan first, then ask me to explain an issue."},
                      });
}

TEST(ChatImmediate, FiguresFromTheLastScan) {
  ChatRig rig;
  rig.set_scan(Json{{"disk", {{"free_gb", 40.2}, {"total_gb", 476.9}, {"pct_free", 8}, {"fmt_free", "40.2 GB"}}},
                    {"startup", Json::array({{{"name", "a"}}, {{"name", "b"}}, {{"name", "c"}}})},
                    {"it_apps", Json::array({{{"name", "c"}}})},
                    {"personal_apps", Json::array({{{"name", "a"}}, {{"name", "b"}}})},
                    {"total_freeable_fmt", "1.2 GB"},
                    {"issues", 2}});
  // Both expected scores fit 100 minus 20 for each issue, held at zero: 2 issues give 100 - 40 =
  // 60, and the 7 issues further down would give -40, shown as 0.
  expect_replies(rig, {
                          {"how is my pc", "data", "Health score: 60/100 · 2 issue(s) · 1.2 GB reclaimable."},
                          {"disk space", "data", "Disk: 40.2 GB free of 476.9 GB (8% free)."},
                          {"list the issues", "data", "2 issue(s) found in the last scan."},
                          {"show me startup apps", "data", "3 startup apps: 2 personal, 1 IT-managed."},
                      });
  // Replaces the whole record, so total_freeable_fmt is gone and the reply shows a dash in its
  // place.
  rig.set_scan(Json{{"issues", 7}});
  EXPECT_EQ(rig.say("how is my pc")["content"], "Health score: 0/100 · 7 issue(s) · — reclaimable.");
}

TEST(ChatImmediate, LiveFigures) {
  ChatRig rig;
  // The reply gives the mean of the cores: (10 + 30) / 2 = 20.0.
  rig.metrics.core_load = {10.0, 30.0};
  // The 2400 MHz are shown as 2.40 GHz; the other two figures don't appear in the reply.
  rig.metrics.freq = platform::CpuFrequency{2400.0, 800.0, 3600.0};
  // 6 of 16 GiB is 37.5 percent, which the reply rounds to 38.
  rig.metrics.memory = platform::MemoryStatus{16ull << 30, 6ull << 30, 37.5};
  // 51 h 4 min 5 s is 2 days, 3 hours and 4 minutes; the seconds are dropped. The boot times
  // expected here and further down both put the fake wall clock at 09:26.
  rig.stats.boot = rig.fake.clock.wall - (std::chrono::hours(51) + std::chrono::minutes(4) + std::chrono::seconds(5));
  expect_replies(rig, {
                          {"cpu usage", "data", "CPU: 20.0% used @ 2.40 GHz."},
                          {"check ram", "data", "RAM: 38% used (6.0 / 16 GB)."},
                          {"uptime", "data", "Uptime: **2d 3h 4m** (last boot: 2026-03-12 06:22)."},
                      });
  // Only one CPU question has been asked by now, yet at least two reads are expected. The bound is
  // open upwards, so more samples would not break it.
  EXPECT_GE(rig.metrics.cpu_reads.load(), 2);

  // Without a frequency the load is still reported, and only the part from the @ on goes.
  rig.metrics.freq = fail("none");
  rig.metrics.cpu_fails = false;
  EXPECT_EQ(rig.say("cpu usage")["content"], "CPU: 20.0% used.");
  // Under a day the reply leaves out the day part but keeps the hours, even at 0.
  rig.stats.boot = rig.fake.clock.wall - std::chrono::minutes(59);
  EXPECT_EQ(rig.say("uptime")["content"], "Uptime: **0h 59m** (last boot: 2026-03-14 08:27).");

  // With all three sources failing, the same questions turn from data to info, and no figure from
  // the earlier answers is reused.
  rig.metrics.cpu_fails = true;
  rig.metrics.memory = fail("no meminfo");
  rig.stats.boot = fail("no boot time");
  expect_replies(rig, {
                          {"cpu usage", "info", "CPU data unavailable — visit the Monitor page."},
                          {"check ram", "info", "Monitor data not available yet — visit the Performance page."},
                          {"uptime", "info", "Uptime data unavailable."},
                      });
}

TEST(ChatImmediate, NavigationAndScans) {
  ChatRig rig;
  const Json nav = rig.say("go to storage");
  // Compares the whole object, so an extra key would fail too.
  EXPECT_EQ(nav, (Json{{"type", "action"}, {"content", "Opening Storage."}, {"action", "navigate"}, {"page", "storage"}}));
  EXPECT_EQ(rig.say("show insights")["extra"], "load_insights");
  EXPECT_EQ(rig.say("run diagnostics")["page"], "troubleshoot");

  // Starting a scan only records the request in this rig and leaves scanning false, which is why
  // the second start isn't refused.
  expect_replies(rig, {{"cancel scan", "info", "No scan is currently running."},
                       {"run full scan", "action", "Starting full scan…"},
                       {"run a quick scan", "action", "Starting quick scan…"}});
  // The stored flag is no_dupes: false for the full scan, true for the quick one.
  EXPECT_EQ(rig.scans, (std::vector<bool>{false, true}));
  rig.scanning = true;
  expect_replies(rig, {{"run a scan", "info", "A scan is already running."}, {"cancel scan", "info", "Scan cancelled."}});
  // One call, from the second cancel scan; the first was answered without calling cancel_scan, as
  // nothing was running.
  EXPECT_EQ(rig.cancels, 1);
  // Still the two earlier starts: run a scan was refused before it reached start_scan.
  EXPECT_EQ(rig.scans.size(), 2u);
}

TEST(ChatImmediate, WellKnownFolders) {
  ChatRig rig;
  // Only Downloads is made in the temporary home, so the other two lookups below fail.
  fs::create_directories(rig.home() / "Downloads");
  expect_replies(rig, {{"open downloads", "info", "Opening **Downloads** folder…"},
                       {"open onedrive", "error", "Could not find the **Onedrive** folder on this PC."},
                       {"open my documents folder", "error", "Could not find the **Document** folder on this PC."}});
  // The two failed lookups must launch nothing. A wrong count ends the test, because the next line
  // reads the first entry.
  ASSERT_EQ(rig.launch.uris.size(), 1u);
  EXPECT_EQ(rig.launch.uris[0], tavro::file_uri(rig.home() / "Downloads"));

  const fs::path cloud = rig.home() / "Cloud";
  fs::create_directories(cloud / "Desktop");
  // The dispatcher already exists by now, so the variable has to be looked up when a message
  // comes, not once at construction. It also decides the desktop: the last message opens the
  // Desktop folder inside Cloud.
  rig.fake.env.vars["OneDrive"] = cloud.string();
  expect_replies(rig, {{"open onedrive", "info", "Opening **OneDrive** folder…"},
                       {"open desktop folder", "info", "Opening **Desktop** folder…"}});
  EXPECT_EQ(rig.launch.uris.back(), tavro::file_uri(cloud / "Desktop"));
}

TEST(ChatImmediate, MissingCollaboratorsAreNotAvailableYet) {
  ChatRig rig;
  // No seams are set here, so the collaborators behind these messages stay as services() leaves
  // them, unset.
  for (const char* message : {"remember that I play valorant", "what do you remember about me",
                              "forget that I play valorant", "close notepad",
                              "can my pc run valorant", "morning briefing", "explain this error"}) {
    EXPECT_EQ(rig.say(message), (Json{{"type", "info"}, {"content", "This isn't available yet."}})) << message;
  }
  // Waits for background turns first; otherwise a late push could arrive after the checks and go
  // unnoticed.
  rig.chat().wait_for_turns();
  EXPECT_TRUE(rig.pushed().empty());
  EXPECT_TRUE(rig.chat().history().empty());
}

TEST(ChatImmediate, MinimizeSaysWhatHappened) {
  struct Case {
    std::function<bool()> minimize;
    const char* content;
  };
  // Raised only by the third case, whose lambda counts the call and returns true in one
  // expression.
  int calls = 0;
  const Case cases[] = {
      {{}, "Tavro is running in your browser here, so there is no app window to minimize."},
      {[] { return false; }, "Tavro is running in your browser here, so there is no app window to minimize."},
      {[&] { return ++calls > 0; }, "Window minimized."},
      {[]() -> bool { throw std::runtime_error("no window manager"); }, "Window minimized."},
  };
  for (const Case& c : cases) {
    // A new rig for each case, because the dispatcher takes its services once, on the first
    // message.
    ChatRig rig;
    rig.seams = [&](ChatServices s) {
      s.minimize_window = c.minimize;
      return s;
    };
    EXPECT_EQ(rig.say("minimize window"), (Json{{"type", "info"}, {"content", c.content}}));
  }
  EXPECT_EQ(calls, 1);
}

// The score-change answer takes only what would go to the model: a message that a phrase row
// answers keeps that answer, even when it mentions a score and a change.
TEST(ChatImmediate, ScoreChangeAnswersOnlyWhatNoPhraseClaims) {
  ChatRig rig;
  // The file name contains the word score, so the first message below mentions it and still has to
  // be answered by the file search.
  touch(rig.home() / "Downloads" / "scorecard.xlsx");
  std::vector<std::string> asked;
  rig.seams = [&](ChatServices s) {
    // Records what it is asked, then gives a fixed reply, so the list shows which messages got
    // past the phrases.
    s.score_change = [&](const std::string& low) -> std::optional<Json> {
      asked.push_back(low);
      return Json{{"type", "data"}, {"content", "The score went from 100 to 80."}};
    };
    return s;
  };
  expect_replies(rig, {
                          {"find scorecard in downloads", "file_results", "Found **1** result(s) for **scorecard**:"},
                          {"why is my health score so low?", "info",
                           "No scan data yet — run a scan first, then ask me to explain an issue."},
                          {"Why did my score drop?", "data", "The score went from 100 to 80."},
                      });
  // Only the third message got this far, and it arrived in lower case though it was typed with a
  // capital W.
  EXPECT_EQ(asked, (std::vector<std::string>{"why did my score drop?"}));
}

TEST(ChatImmediate, MemoryAndCloseThroughTheirCollaborators) {
  ChatRig rig;
  std::vector<std::string> remembered;
  rig.seams = [&](ChatServices s) {
    s.memory.extract_explicit_fact = [](const std::string& m) -> std::optional<std::string> {
      const auto at = m.find("that ");
      if (at == std::string::npos) return std::nullopt;
      return m.substr(at + 5);
    };
    s.memory.remember = [&](const std::string& fact, const std::string& source) {
      remembered.push_back(fact + "|" + source);
    };
    // The limit and the minimum confidence are checked inside the fake, since the reply does not
    // show them.
    s.memory.list_all = [&](int limit, double min_conf) {
      EXPECT_EQ(limit, 15);
      EXPECT_DOUBLE_EQ(min_conf, 0.3);
      return std::vector<std::string>{"I play Valorant", "I like tea"};
    };
    s.memory.extract_forget_target = [](const std::string&) { return std::optional<std::string>("valorant"); };
    s.memory.forget = [](const std::string&) { return 2; };
    // With ok false, the reply gets type error and takes msg unchanged as its content.
    s.close_app = [](const std::string& name) {
      return Json{{"ok", false}, {"msg", "No visible windows found for **" + name + "**. It may not be running."}};
    };
    return s;
  };
  expect_replies(rig, {
                          {"remember that I play Valorant", "info", "Got it — I'll remember: I play Valorant."},
                          {"what do you remember about me", "info",
                           "Here's what I remember about you:\n• I play Valorant\n• I like tea"},
                          {"forget that I play valorant", "info", "Done — removed 2 memories matching \"valorant\"."},
                          {"close notepad", "error", "No visible windows found for **notepad**. It may not be running."},
                      });
  // One entry only: listing and forgetting must not store a fact. The part after the bar is the
  // source the dispatcher passed.
  EXPECT_EQ(remembered, (std::vector<std::string>{"I play Valorant|explicit"}));
}

}  // namespace
}  // namespace tavro::assistant::testing
