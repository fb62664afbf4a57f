/*
 * Checks how a typed message is cut down to an app name, and the Unicode helpers that go with it.
 * A matched verb gives the name in lower case; with no match the message comes back trimmed, with
 * its capitals.
 */
#include <gtest/gtest.h>

#include "assistant/intents.h"
#include "assistant/intents_text.h"

namespace tavro::assistant {
namespace {

struct Extraction {
  const char* text;
  const char* expected;
};

TEST(ExtractAppName, RestOfTheLineAfterTheVerb) {
  // The name ends at the line break after spotify, while double spaces inside a name are kept, as
  // in "firefox  now".
  const Extraction cases[] = {
      {"open VS Code", "vs code"},
      {"OPEN\t\tCalc  ", "calc"},
      {"Please launch   Firefox  now", "firefox  now"},
      {"start spotify\nand play music", "spotify"},
      {"Reopen the Door", "the door"},  // the verb may end a longer word
      {"  Notepad  ", "Notepad"},       // no verb: the message as typed
      {"open", "open"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(extract_app_name(cases[i].text), cases[i].expected) << "case " << i << " \"" << cases[i].text << "\"";
  }
}

TEST(ExtractCloseTarget, ShortestNameBeforeAnOptionalSuffix) {
  // The suffix is dropped only if a name is left before it: "close the notepad app" gives notepad,
  // but "close the app" gives app.
  const Extraction cases[] = {
      {"close the notepad app", "notepad"},
      {"Quit Spotify", "spotify"},
      {"exit the Steam window", "steam"},
      {"shutdown discord application", "discord"},
      {"close the app", "app"},
      {"close  Google   Chrome ", "google   chrome"},
      {"  Firefox ", "Firefox"},
      {"close chrome\nnow", "close chrome\nnow"},  // END is the end of the text, not of a line
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(extract_close_target(cases[i].text), cases[i].expected) << "case " << i << " \"" << cases[i].text << "\"";
  }
}

TEST(IntentsText, UnicodeLowerAndTrim) {
  EXPECT_EQ(unicode_lower("ÄÖÜ ΣΑΣ ДОМ Ｃａｌｃ"), "äöü σασ дом ｃａｌｃ");
  EXPECT_EQ(unicode_lower("ありがとう"), "ありがとう");
  // The byte 0xff is not valid UTF-8 and becomes U+FFFD instead of being dropped.
  EXPECT_EQ(unicode_lower(std::string("A\xff", 2)), "a\uFFFD");
  EXPECT_EQ(unicode_trim("\u3000\u00a0 x y\u2003\n"), "x y");
  EXPECT_EQ(unicode_trim("\u3000"), "");
  EXPECT_EQ(code_point_count("cal"), 3u);
  // Five characters, though they take 15 bytes in UTF-8.
  EXPECT_EQ(code_point_count("電卓アプリ"), 5u);
}

}  // namespace
}  // namespace tavro::assistant
