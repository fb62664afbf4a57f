/*
 * Checks messages that refer back to the last result list, such as "open the 2nd one" or "show
 * only pdf". A listing of Documents fills the list, ordinals then open an entry from it, and an
 * extension filter replaces it with the matching entries. Without a list, such messages are
 * handled like any other request. Because the list carries over from one message to the next, the
 * order of the say calls matters.
 */
#include <gtest/gtest.h>

#include "base/file_text.h"
#include "assistant/chat_texts.h"
#include "chat_rig.h"
#include "scan/scan_outcome.h"

namespace tavro::assistant::testing {
namespace {

// A listing of Documents puts its files on the last list, in name order.
class ChatFollowUps : public ::testing::Test {
 protected:
  // Creates the files and lists them; shown gives the expected names when they differ from files,
  // for example when a folder is there too. The ASSERT macros return from the enclosing function,
  // so this helper has to return void.
  void list_documents(const std::vector<std::string>& files, std::vector<std::string> shown = {}) {
    for (const auto& n : files) touch(rig.home() / "Documents" / n);
    const Json listed = rig.say("list my documents");
    ASSERT_EQ(listed["type"], "file_results") << listed.dump();
    ASSERT_EQ(item_names(listed), shown.empty() ? files : shown);
  }
  // GoogleTest builds a new fixture for each test, so no list carries over between tests.
  ChatRig rig;
};

TEST_F(ChatFollowUps, OrdinalsSelectFromTheLastList) {
  list_documents({"alpha.txt", "beta.txt", "gamma.txt"});
  struct Case {
    const char* message;
    const char* type;
    const char* content;
  };
  // Ordinals work as words or digits and count from 1. "open secondary.txt" opens entry 2 because
  // the match stops after "second", in the same way that "7zip" gives 7.
  const Case cases[] = {
      {"open the 2nd one", "info", "Opened file **beta.txt**."},
      {"Open the first result", "info", "Opened file **alpha.txt**."},
      {"open third", "info", "Opened file **gamma.txt**."},
      {"open 3", "info", "Opened file **gamma.txt**."},
      // No word boundary follows the ordinal: the digits of "7zip" select item 7.
      {"open 7zip", "error", "No result #7 — last search returned 3 item(s)."},
      {"open 12", "error", "No result #12 — last search returned 3 item(s)."},
      {"open secondary.txt", "info", "Opened file **beta.txt**."},
      // The leftmost "open …" decides, whichever ordinal form it uses.
      {"open 3 or open the first", "info", "Opened file **gamma.txt**."},
  };
  for (const Case& c : cases) {
    const Json r = rig.say(c.message);
    EXPECT_EQ(r["type"], c.type) << c.message;
    EXPECT_EQ(r["content"], c.content) << c.message;
  }
  ASSERT_FALSE(rig.launch.uris.empty());
  // The first case asked for the 2nd entry, so the first URI must be that of beta.txt.
  EXPECT_EQ(rig.launch.uris.front(), tavro::file_uri(rig.home() / "Documents" / "beta.txt"));
  EXPECT_EQ(rig.chat().last_search_items().size(), 3u);  // opening from the list keeps it
}

// Digits the pattern takes but no conversion reads, and numbers past any list, answer with the
// number as typed; a message of Unicode spaces only is an empty message.
TEST_F(ChatFollowUps, UnicodeDigitsSpacesAndHugeNumbers) {
  list_documents({"alpha.txt", "beta.txt", "gamma.txt"});
  struct Case {
    const char* message;
    const char* type;
    const char* content;
  };
  // The full-width and Arabic digits both mean 2 but are not converted, so they select nothing.
  // The 20 nines do not fit in 64 bits, and 9223372036854775807 is the largest signed 64-bit
  // value. Zero is refused because counting starts at 1, while the leading zeros of "002" do no
  // harm.
  const Case cases[] = {
      {"open \uff12", "error", "No result #\uff12 — last search returned 3 item(s)."},
      {"open \u0662", "error", "No result #\u0662 — last search returned 3 item(s)."},
      {"open 99999999999999999999", "error", "No result #99999999999999999999 — last search returned 3 item(s)."},
      {"open 9223372036854775807", "error", "No result #9223372036854775807 — last search returned 3 item(s)."},
      {"open 0", "error", "No result #0 — last search returned 3 item(s)."},
      {"open 002", "info", "Opened file **beta.txt**."},
      {"\u00a0\u3000\u2003", "error", "Please type a message."},
      {"\u3000", "error", "Please type a message."},
  };
  for (const Case& c : cases) {
    const Json r = rig.say(c.message);
    EXPECT_EQ(r["type"], c.type) << c.message;
    EXPECT_EQ(r["content"], c.content) << c.message;
  }
}

TEST_F(ChatFollowUps, FolderItemsAreNamedAsFolders) {
  fs::create_directories(rig.home() / "Documents" / "Taxes");
  // The folder made above joins the list ahead of the file, so the expected names differ from the
  // files created.
  list_documents({"a.txt"}, {"Taxes", "a.txt"});
  EXPECT_EQ(rig.say("open the first one")["content"], "Opened folder **Taxes**.");
  EXPECT_EQ(rig.launch.uris.back(), tavro::file_uri(rig.home() / "Documents" / "Taxes"));
}

TEST_F(ChatFollowUps, WithoutAListOrdinalsGoOnToTheIntents) {
  // Just the follow-up answers are ruled out here: with no list there is nothing to count or
  // filter, and what the other handlers reply is left open.
  for (const char* message : {"open the 2nd one", "open 7zip", "show only pdf"}) {
    const Json r = rig.say(message);
    EXPECT_EQ(r["content"].get<std::string>().find("No result #"), std::string::npos) << message;
    EXPECT_NE(r["content"], "No .pdf files in the last results.") << message;
  }
}

TEST_F(ChatFollowUps, AFailedOpenAnswersWithItsMessage) {
  list_documents({"tool.sh"});
  // The fake launcher looks failures up by full path, and its message becomes the reply without
  // any added text.
  rig.launch.failures[(rig.home() / "Documents" / "tool.sh").string()] = {false, "no file manager"};
  const Json r = rig.say("open 1st");
  EXPECT_EQ(r["type"], "error");
  EXPECT_EQ(r["content"], "no file manager");
}

TEST_F(ChatFollowUps, ExtensionFilterKeepsMatchesOrLeavesTheList) {
  // The upper-case ".PDF" is there to show that extensions are compared without regard to case.
  list_documents({"a.pdf", "b.txt", "c.PDF"});
  const Json none = rig.say("show only docx");
  EXPECT_EQ(none, (Json{{"type", "info"}, {"content", "No .docx files in the last results."}}));
  // A filter that matches nothing must leave the list alone, or the next request would have
  // nothing to work on.
  EXPECT_EQ(rig.chat().last_search_items().size(), 3u);

  const Json kept = rig.say("show only .pdf files");
  ASSERT_EQ(kept["type"], "file_results") << kept.dump();
  EXPECT_EQ(kept["content"], "Filtered to 2 **.pdf** file(s):");
  EXPECT_EQ(item_names(kept), (std::vector<std::string>{"a.pdf", "c.PDF"}));
  // A filter that does match replaces the list. Entry 2 was b.txt before and is c.PDF from here
  // on.
  EXPECT_EQ(rig.chat().last_search_items(), kept["items"]);
  // The next ordinal reads the filtered list.
  EXPECT_EQ(rig.say("open the 2nd")["content"], "Opened file **c.PDF**.");

  // b.txt left the list with the pdf filter, so a second filter works on what remains and not on
  // the original listing.
  EXPECT_EQ(rig.say("only show txt")["content"], "No .txt files in the last results.");
}

}  // namespace
}  // namespace tavro::assistant::testing
