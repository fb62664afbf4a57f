/*
 * Checks match_intent with a table of sample messages, in English and Japanese, each paired with
 * the row, intent and parameters it must produce. One test walks the table and compares all three;
 * another uses the same table to prove that no row lacks a sample. Checking the row as well as the
 * intent matters because several rows give the same intent, so a message taken by the wrong one
 * would otherwise go unnoticed. The last two tests leave the table aside and look at who owns the
 * returned parameters and at very long or malformed input.
 */
#include "assistant/intents.h"

#include <gtest/gtest.h>

#include <set>

namespace tavro::assistant {
namespace {

// One message and the result it must give. The last two fields have defaults, so a case names only
// the parameters its intent carries: {"Hello!", 14, "greet"} expects no parameters at all.
struct Case {
  const char* text;
  std::size_t row;  // 0: no row matches
  // Null for the cases with row 0, where it is never read because the loop moves on first.
  const char* intent;
  // Null means that the result must have no "page" key, not that the key is empty.
  const char* page = nullptr;
  // An int rather than a bool because there are three states: -1 expects no key, 0 expects false
  // and 1 expects true.
  int no_dupes = -1;  // -1: no such parameter
};

// At least one message per row, in table order, plus the cases where an earlier row must win.
const Case CASES[] = {
    {"go to the dashboard", 1, "nav", "overview"},
    {"show me storage", 2, "nav", "storage"},
    {"open disk page", 2, "nav", "storage"},
    {"open the system monitor", 3, "nav", "monitor"},
    {"go to startup apps", 4, "nav", "startup"},
    {"take me to insights", 5, "nav", "insights"},
    {"open the file organizer", 6, "nav", "organize"},
    {"show windows events", 7, "nav", "events"},
    {"open privacy", 8, "nav", "privacy"},
    {"go to troubleshooting", 9, "nav", "troubleshoot"},
    {"show scan history", 10, "nav", "history"},
    {"open settings", 11, "nav", "settings"},
    {"  OPEN   Settings  ", 11, "nav", "settings"},
    {"open\u3000settings", 11, "nav", "settings"},  // ideographic space is white space
    {"open the chat", 12, "nav", "assistant"},
    {"go to ai page", 13, "nav", "assistant"},
    {"Hello!", 14, "greet"},
    {"good   morning", 14, "greet"},
    {"ok thanks", 15, "greet"},
    {"Thank you.", 15, "greet"},
    {"\u3000こんにちは\u3000", 16, "greet"},
    {"ありがとう。", 16, "greet"},
    {"Please remember that I like dark mode", 17, "remember_me"},
    {"note that my printer is in the office", 18, "remember_me"},
    {"I'm a developer", 19, "remember_me"},
    {"i am a data scientist.", 19, "remember_me"},
    {"I play Valorant", 20, "remember_me"},
    {"I use Photoshop daily", 21, "remember_me"},
    {"forget that I play chess", 22, "forget_me"},
    {"remove the fact about my job", 23, "forget_me"},
    {"what do you know about me?", 24, "recall_me"},
    {"show memory", 24, "recall_me"},
    {"Disk?", 25, "query_disk"},
    {"ディスク", 25, "query_disk"},
    {"why is my disk space low?", 26, "query_disk"},
    {"CPU", 27, "query_cpu"},
    {"cpu usage", 28, "query_cpu"},
    {"memory", 29, "query_ram"},
    {"メモリ", 29, "query_ram"},
    {"ram used", 30, "query_ram"},
    {"空き容量は？", 31, "query_disk"},
    {"cpu使用率", 32, "query_cpu"},
    {"what's the cpu temperature", 32, "query_cpu"},
    {"open instagram", 33, "query_ram"},  // "ram" anywhere, before any application row
    {"メモリ使用率", 33, "query_ram"},
    {"スキャンして", 34, "scan", nullptr, 0},
    {"使い方を教えて", 35, "help"},
    {"run a full scan", 36, "scan", nullptr, 0},
    {"start a quick scan now", 37, "scan", nullptr, 1},
    {"begin scanning", 38, "scan", nullptr, 0},
    {"scan my pc", 39, "scan", nullptr, 0},
    {"stop scanning", 40, "cancel_scan"},
    {"how is my pc health", 41, "query_health"},
    {"check storage", 42, "query_disk"},
    {"how much space is left", 42, "query_disk"},
    {"check my memory", 43, "query_ram"},
    {"what is my processor speed", 44, "query_cpu"},
    {"how long has this pc been running", 45, "query_uptime"},
    {"when was the last reboot", 46, "query_uptime"},
    {"what are the issues you found", 47, "query_issues"},
    {"list my startup apps", 48, "query_startup"},
    {"show insights", 49, "get_insights"},
    {"load ai suggestions", 49, "get_insights"},
    {"run diagnostics", 50, "run_diagnose"},
    {"troubleshoot my computer", 51, "run_diagnose"},
    {"clean up temp files", 52, "cleanup_confirm"},
    {"minimize the window", 53, "minimize_window"},
    {"what's new today?", 54, "briefing"},
    {"morning briefing", 54, "briefing"},
    {"explain this error", 55, "triage_error"},
    {"what does this error mean", 56, "triage_error"},
    {"why did chrome crash", 57, "triage_error"},
    {"what can you do?", 58, "help"},
    {"help", 58, "help"},
    {"can my pc run elden ring?", 59, "check_pc_runs"},
    {"is my laptop good to play fortnite", 60, "check_pc_runs"},
    {"i'm going to install blender, is it ok?", 61, "check_pc_runs"},
    {"requirements for cyberpunk 2077", 62, "check_pc_runs"},
    {"will baldur's gate 3 run on my pc?", 63, "check_pc_runs"},
    {"find resume.docx", 64, "open_file"},
    {"find budget report", 65, "sys_search"},
    {"find and open budget", 65, "sys_search"},  // one line: the search wins
    {"show running processes", 66, "sys_processes"},
    {"what is my ip address", 67, "sys_network"},
    {"show system info", 68, "nav", "sysinfo"},
    {"system info", 69, "sys_sysinfo"},
    {"recent files", 70, "sys_recent"},
    {"who am i", 71, "sys_env"},
    {"list files in documents", 72, "sys_list"},
    {"list downloads", 72, "sys_list"},
    {"explain issue #2", 73, "explain_issue"},
    {"why is my pc so slow", 74, "explain_issue"},
    {"open my downloads folder", 75, "open_folder"},
    {"find and open budget\nreport", 76, "open_file"},  // ANY never crosses the line break
    {"close the notepad app", 77, "close_app"},
    {"quit spotify", 77, "close_app"},
    {"open windows settings", 78, "open_app"},
    {"launch firefox", 78, "open_app"},
    {"open the homé", 78, "open_app"},  // "é" is a word character: no boundary after "home"
    // The trash and the large and old files; earlier rows keep what they answer.
    {"empty the recycle bin", 79, "empty_trash"},
    {"Empty trash", 79, "empty_trash"},
    {"clear the recycle bin", 79, "empty_trash"},
    {"empty my trash can", 79, "empty_trash"},
    {"ごみ箱を空にして", 79, "empty_trash"},
    {"recycle bin", 80, "query_trash"},
    {"how big is the recycle bin?", 80, "query_trash"},
    {"how big is the trash", 80, "query_trash"},
    {"trash size", 80, "query_trash"},
    {"trash?", 80, "query_trash"},
    {"ゴミ箱", 80, "query_trash"},
    {"largest files", 81, "large_files"},
    {"what are my biggest files?", 81, "large_files"},
    {"大きいファイル", 81, "large_files"},
    {"old files I haven't used", 82, "old_files"},
    {"files not used in a year", 82, "old_files"},
    {"unused files", 82, "old_files"},
    {"what's in the recycle bin", 72, "sys_list"},
    {"show me the largest files", 72, "sys_list"},
    {"find large files", 65, "sys_search"},
    {"how much space does the trash use", 42, "query_disk"},
    {"bold files", 0, nullptr},
    // Nothing matches: these go to the model.
    {"quick scan", 0, nullptr},
    {"list events", 0, nullptr},  // a page name may not start what is listed
    {"tell me a joke", 0, nullptr},
    {"", 0, nullptr},
    {" \t\n ", 0, nullptr},
};

// Compares row, intent and parameters for each message. The index and the text go into the failure
// output, since one test body covers the whole table.
TEST(MatchIntent, EachCaseMatchesItsRow) {
  for (std::size_t i = 0; i < std::size(CASES); ++i) {
    const Case& c = CASES[i];
    const auto m = match_intent(c.text);
    if (c.row == 0) {
      // A wrong match reports the row that took the message, which tells which pattern is too
      // wide.
      EXPECT_FALSE(m) << "case " << i << " \"" << c.text << "\" matched row " << (m ? m->row : 0);
      continue;
    }
    // An assertion that ends the whole test, because the lines below read through m. Cases after
    // the first missing match are therefore not tried in that run.
    ASSERT_TRUE(m) << "case " << i << " \"" << c.text << "\": expected row " << c.row << ", no match";
    EXPECT_EQ(m->row, c.row) << "case " << i << " \"" << c.text << "\"";
    EXPECT_EQ(m->intent, c.intent) << "row " << c.row << " \"" << c.text << "\"";
    // Starts as an empty object, not as a default JSON value, which would be null and unequal to
    // {}. An intent without parameters must return {}.
    nlohmann::json expected = nlohmann::json::object();
    // "open disk page" has page "storage", so the expected value becomes {"page":"storage"}.
    if (c.page) expected["page"] = c.page;
    // Turns the int into a JSON boolean: "start a quick scan now" has 1 and expects true, "run a
    // full scan" has 0 and expects false, and -1 adds nothing.
    if (c.no_dupes >= 0) expected["no_dupes"] = c.no_dupes == 1;
    // Compares the whole object, so an extra key fails just as a missing one does.
    EXPECT_EQ(m->params, expected) << "row " << c.row << " \"" << c.text << "\"";
  }
}

// Fails when a row is added to the intent table without a sample message here, which keeps the
// case table complete as the rows grow.
TEST(MatchIntent, EveryRowHasACase) {
  std::set<std::size_t> rows;
  // Several cases may share a row, and the set folds them together. The 0 of the unmatched
  // messages gets in too but is never looked up.
  for (const Case& c : CASES) rows.insert(c.row);
  // Rows count from 1, so the loop includes INTENT_ROW_COUNT itself. Starting at 0 would only find
  // the marker for "no match".
  for (std::size_t row = 1; row <= INTENT_ROW_COUNT; ++row) EXPECT_TRUE(rows.contains(row)) << "row " << row;
}

// A caller may change the parameters it receives. If they were shared between results, the change
// below would leak into the next answer for the same message.
TEST(MatchIntent, ParametersAreTheCallersCopy) {
  auto first = match_intent("open settings");
  ASSERT_TRUE(first);
  first->params["page"] = "changed";
  // Matches the same text again and expects the original page. Reading through the result without
  // a check is fine here, since the same message matched above.
  EXPECT_EQ(match_intent("open settings")->params["page"], "settings");
}

// Feeds inputs of tens of thousands of characters, which a backtracking matcher could take
// extremely long over, and then a string that is not valid UTF-8.
TEST(MatchIntent, LongAndHostileInputEndsQuickly) {
  // Lazy and bounded repeats against long runs of white space and words must not explode.
  const std::string spaces = "can my pc run " + std::string(20000, ' ') + "x" + std::string(20000, '!');
  // Despite 20000 spaces before the "x" and 20000 exclamation marks after it, this is still a "can
  // my pc run" question and has to match.
  EXPECT_TRUE(match_intent(spaces));
  // One word of 30000 letters followed by a dangling " in", so a pattern that tries to split off a
  // place after "in" finds nothing there.
  const std::string words = "find " + std::string(30000, 'a') + " in";
  EXPECT_EQ(match_intent(words)->intent, "sys_search");
  // The bytes 0xff and 0xfe never occur in UTF-8, and 0xc3 opens a sequence that is cut off. The
  // result must be no match, not an exception.
  EXPECT_FALSE(match_intent(std::string("\xff\xfe\xc3", 3)));
}

}  // namespace
}  // namespace tavro::assistant
