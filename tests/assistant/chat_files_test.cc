/*
 * Runs the chat's file requests against a temporary home folder: searching, finding and opening,
 * random picks, folder listings and recent files, plus one network query. touch lays out the
 * files, say returns the finished reply at once, and opened files appear as URIs on the fake
 * launcher. Several replies also replace the last result list, which is checked because follow-up
 * messages read it.
 */
#include <gtest/gtest.h>

#include "base/file_text.h"
#include "chat_rig.h"
#include "scan/scan_outcome.h"

namespace tavro::assistant::testing {
namespace {

TEST(ChatFiles, SearchListsMatchesFromTheHomeFolder) {
  ChatRig rig;
  touch(rig.home() / "Documents" / "budget-2025.xlsx");
  touch(rig.home() / "Downloads" / "budget.pdf");
  touch(rig.home() / "notes.txt");
  const Json r = rig.say("search for budget");
  ASSERT_EQ(r["type"], "file_results") << r.dump();
  EXPECT_EQ(r["content"], "Found **2** result(s) for **budget**:");
  auto names = item_names(r);
  // The order of search results is not part of what is checked, so the names are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"budget-2025.xlsx", "budget.pdf"}));
  // The chat remembers the very items it showed, which is what a later "open the 2nd" counts
  // through.
  EXPECT_EQ(rig.chat().last_search_items(), r["items"]);

  const Json none = rig.say("search for zebra");
  EXPECT_EQ(none["type"], "info");
  EXPECT_EQ(none["content"], "No files matching **zebra** found in `" + rig.home().string() + "`.");

  // Letters beyond ASCII fold too, in the message and in the names.
  touch(rig.home() / "Documents" / "ÉTÉ Plan.txt");
  const Json accented = rig.say("search for Été plan");
  ASSERT_EQ(accented["type"], "file_results") << accented.dump();
  // The reply shows the query in its folded, lower-case form, while the item keeps the file's name
  // as it is on disk.
  EXPECT_EQ(accented["content"], "Found **1** result(s) for **été plan**:");
  EXPECT_EQ(item_names(accented), (std::vector<std::string>{"ÉTÉ Plan.txt"}));
}

// File names are case-sensitive here: a folder named in the message is used as typed, while
// the query itself is still compared without regard to case.
TEST(ChatFiles, FoldersNamedInTheMessageKeepTheirCase) {
  ChatRig rig;
  touch(rig.home() / "Projects" / "Sub" / "Report.txt");
  // This file matches the query but lies outside the named folder, so it would turn up if the
  // search ignored that folder.
  touch(rig.home() / "Other" / "report-old.txt");
  const fs::path projects = rig.home() / "Projects";

  // The query is folded to "report" and still finds Report.txt one level down in Sub. Folding the
  // path in the same way would point to a folder that does not exist.
  const Json found = rig.say("Find REPORT in " + projects.string());
  ASSERT_EQ(found["type"], "file_results") << found.dump();
  EXPECT_EQ(found["content"], "Found **1** result(s) for **report**:");
  EXPECT_EQ(item_names(found), (std::vector<std::string>{"Report.txt"}));
  EXPECT_EQ(rig.say("find zebra in " + projects.string())["content"],
            "No files matching **zebra** found in `" + projects.string() + "`.");

  // A bare folder name is looked up below the home folder. Listing does not descend, so just Sub
  // appears and not the file inside it.
  for (const char* message : {"list Projects", "LIST MY files in Projects", "show the Projects"}) {
    const Json listed = rig.say(message);
    ASSERT_EQ(listed["type"], "file_results") << message << " → " << listed.dump();
    EXPECT_EQ(listed["content"], "**" + projects.string() + "** — 1 item(s)") << message;
    EXPECT_EQ(item_names(listed), (std::vector<std::string>{"Sub"})) << message;
  }
  // The error shows the full path that was tried, with the name still in the case that was typed.
  EXPECT_EQ(rig.say("list Nowhere")["content"], "Directory not found: " + (rig.home() / "Nowhere").string());
}

TEST(ChatFiles, FindWithOneMatchOpensIt) {
  ChatRig rig;
  touch(rig.home() / "Documents" / "resume.docx");
  // "find" with a single hit opens the file instead of listing it, yet still records it as the
  // last result.
  EXPECT_EQ(rig.say("find resume.docx"), (Json{{"type", "info"}, {"content", "Opened **resume.docx**."}}));
  ASSERT_EQ(rig.launch.uris.size(), 1u);
  // The launcher is given a file URI and not a plain path.
  EXPECT_EQ(rig.launch.uris[0], tavro::file_uri(rig.home() / "Documents" / "resume.docx"));
  EXPECT_EQ(rig.chat().last_search_items().size(), 1u);
  EXPECT_EQ(rig.say("find missing.docx")["content"],
            "No file matching **missing.docx** found. Try a different name or extension.");
}

TEST(ChatFiles, RandomPickOpensOneOfTheMatches) {
  ChatRig rig;
  touch(rig.home() / "Documents" / "a.pdf");
  touch(rig.home() / "Downloads" / "b.pdf");
  const Json r = rig.say("open a pdf");
  ASSERT_EQ(r["type"], "info") << r.dump();
  const std::string content = r["content"];
  // The pick is random, so either name is accepted, but the count must cover both candidates.
  EXPECT_TRUE(content == "Opened file **a.pdf** (randomly selected from 2 match(es))." ||
              content == "Opened file **b.pdf** (randomly selected from 2 match(es)).")
      << content;
  // The last list keeps just the file that was picked, so a follow-up refers to that one and not
  // to both matches.
  ASSERT_EQ(rig.chat().last_search_items().size(), 1u);
  EXPECT_EQ(rig.launch.uris.size(), 1u);

  // Both words are the type; nothing matches them, so the search row answers.
  const Json excel = rig.say("find any excel file");
  EXPECT_EQ(excel["content"], "No files matching **excel file** found in `" + rig.home().string() + "`.");
}

TEST(ChatFiles, ListingRecentFilesAndSystemQueries) {
  ChatRig rig;
  touch(rig.home() / "Music" / "song.mp3", 3000);
  fs::create_directories(rig.home() / "Music" / "Albums");
  const Json listed = rig.say("list my music");
  ASSERT_EQ(listed["type"], "file_results") << listed.dump();
  EXPECT_EQ(listed["content"], "**" + (rig.home() / "Music").string() + "** — 2 item(s)");
  // Comparing the whole object shows that a folder entry has a path, a name and a kind and nothing
  // else, such as a size.
  EXPECT_EQ(listed["items"][0], (Json{{"path", (rig.home() / "Music" / "Albums").string()}, {"name", "Albums"},
                                      {"kind", "folder"}}));
  EXPECT_EQ(listed["items"][1]["name"], "song.mp3");

  // The look-back is measured against the rig's fake clock, so the file's time is set from that
  // clock. One day old falls well within the three days asked for.
  fs::last_write_time(rig.home() / "Music" / "song.mp3",
                      std::chrono::file_clock::from_sys(rig.fake.clock.wall - std::chrono::hours(24)));
  const Json recent = rig.say("recent files of the last 3 days");
  EXPECT_EQ(recent["type"], "file_results") << recent.dump();
  EXPECT_EQ(recent["content"], "**1** file(s) modified in the last 3 day(s):");
  // Numbers past the longest look-back are clamped and the reply names the number used;
  // full-width digits read as digits.
  const std::pair<const char*, const char*> days[] = {
      {"recent files 99999999999 days",
       "**1** file(s) modified in the last 36500 day(s):  _(99999999999 days is out of range — used 36500)_"},
      {"recent files 36501 days", "**1** file(s) modified in the last 36500 day(s):  _(36501 days is out of range — used 36500)_"},
      {"recent files 36500 days", "**1** file(s) modified in the last 36500 day(s):"},
      {"recent files \uff13 days", "**1** file(s) modified in the last 3 day(s):"},
  };
  for (const auto& [message, content] : days) EXPECT_EQ(rig.say(message)["content"], content) << message;

  // With no network addresses to show, the query still answers as data and not as an error.
  rig.network.addresses = std::vector<platform::InterfaceAddress>{};
  const Json net = rig.say("show my ip");
  EXPECT_EQ(net["type"], "data");
}

}  // namespace
}  // namespace tavro::assistant::testing
