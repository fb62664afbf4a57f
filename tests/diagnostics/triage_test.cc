/*
 * Checks how pasted text is recognised as an error, how a time is read from it, and how that time
 * picks the journal entries shown beside it. Two tables cover the text functions. The other tests
 * mostly write entries into a journal, each placed by its age in seconds before the fake clock's
 * now, run a Triage over the log and read the Json it returns. The last argument of Triage is the
 * call to the model; with null there, no narration is made.
 */
#include "diagnostics/triage.h"

#include <gtest/gtest.h>

#include "journal_rig.h"

namespace tavro::diagnostics {
namespace {

using tests::entry;
using tests::JournalRig;

TEST(LooksLikeError, Table) {
  // Word matches mostly ignore case, but the stack frame line needs a lower-case "at". An address
  // of five digits is not enough by itself. The last row has a byte that is not valid UTF-8, which
  // must not keep the words after it from being found.
  const std::vector<std::pair<std::string, bool>> cases{
      {"Traceback (most recent call last):\n  File \"app.py\", line 3, in <module>", true},
      {"The instruction at 0x7ff6a1b2c3d4 referenced memory", true},
      {"code 0x12345 only", false},
      {"STOP CODE: CRITICAL_PROCESS_DIED", true},
      {"stopcode seen", true},
      {"Unhandled exception in thread", true},
      {"an exceptional day", false},
      {"NullPointerException", true},  // only the end of the word is bounded
      {"java.lang.IllegalStateException", true},
      {"System.NullReferenceException: Object reference not set", true},
      {"Segmentation fault (core dumped)", true},
      {"kernel-panic after resume", true},
      {"MSVCP140.dll not found", true},
      {"WHEA_UNCORRECTABLE_ERROR", true},
      {"Something failed\n   at Foo.Bar()", true},
      {"Something failed\n   At Foo.Bar()", false},
      {"Something failed\n  File \"x.py\", line 12", true},
      {"How do I free up disk space?", false},
      {"   ", false},
      {"", false},
      {"bad byte \xff then error: here", true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(looks_like_error(cases[i].first), cases[i].second) << i << ": " << cases[i].first;
}

TEST(ExtractTimestamp, Table) {
  // An empty result means that no time was found. Dates with slashes are read month first when AM
  // or PM follows and day first otherwise, so 03/04/2026 is 4 March with PM and 3 April without.
  // 12:15 AM becomes 00:15, while 12:15 PM stays 12:15. Dates the calendar lacks, such as 29
  // February 2027, are refused.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"at 2026-01-31T07:05:09 it broke", "2026-01-31 07:05:09"},
      {"at 2026-01-31 07:05:09 it broke", "2026-01-31 07:05:09"},
      {"x2026-01-31 07:05:09", ""},  // no word boundary before the year, and no other form
      {"13/13/2026 10:00", ""},
      {"12/31/2026 12:15 AM", "2026-12-31 00:15:00"},
      {"1/2/2026 12:15 PM", "2026-01-02 12:15:00"},
      {"03/04/2026 10:00 PM", "2026-03-04 22:00:00"},
      {"03/04/2026 10:00", "2026-04-03 10:00:00"},
      {"3/4/2026 9:07:30 am", "2026-03-04 09:07:30"},
      {"2026-02-30 10:00:00 then 03/04/2026 10:00 PM", "2026-03-04 22:00:00"},  // impossible date: next form
      {"29/02/2027 10:00", ""},
      {"29/02/2028 10:00", "2028-02-29 10:00:00"},
      {"no time here", ""},
      // Only ASCII digits are read as figures: others never make a time of garbage numbers.
      {"at 2026-01-31 07:0\uFF15:0\uFF19", ""},
      {"at 3/4/2026 9:0\u0665 PM", ""},
      {"at 2026-01-31 07:0\uFF15:0\uFF19 or 2026-01-31 07:05:09", "2026-01-31 07:05:09"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto t = extract_timestamp(cases[i].first);
    EXPECT_EQ(t ? format_datetime(*t) : "", cases[i].second) << i << ": " << cases[i].first;
  }
}

TEST(Triage, WithATimestampTheEventsOfFiveMinutesEitherSideAreKept) {
  JournalRig rig;
  // The fake clock's now is 2026-03-14 09:26:53 (local time is UTC); the paste names 09:00:00.
  const int pasted_ago = 26 * 60 + 53;
  // The window includes its ends: entries 300 seconds from the pasted time are kept, and those at
  // 301 are dropped. The entry of level 4 is kept as well, so a pasted time brings in warnings.
  // The last one is recent but far from 09:00:00.
  rig.add("around", entry(pasted_ago + 301, 3, "too-early", "a") + entry(pasted_ago + 300, 3, "edge-before", "b") +
                        entry(pasted_ago, 4, "same-time", "c") + entry(pasted_ago - 300, 2, "edge-after", "d") +
                        entry(pasted_ago - 301, 3, "too-late", "e") + entry(60, 3, "recent", "f"));
  Triage triage(rig.log, rig.clock, nullptr);
  const Json r = triage.triage("Error: disk gone at 2026-03-14 09:00:00");
  EXPECT_EQ(r["detected"], true);
  EXPECT_EQ(r["timestamp"], "2026-03-14 09:00:00");
  ASSERT_EQ(r["event_count"], 3) << r.dump(1);
  // Events come newest first, and nearest_source names the first of them.
  EXPECT_EQ(r["events"][0]["source"], "edge-after");
  EXPECT_EQ(r["events"][1]["source"], "same-time");
  EXPECT_EQ(r["events"][2]["source"], "edge-before");
  EXPECT_EQ(r["nearest_source"], "edge-after");
  EXPECT_EQ(r["narrated"], nullptr);
  // A pasted time far back is looked up where it is, not only within the last hour.
  const Json old = triage.triage("Error: at 2026-03-13 09:26:53");
  // That time is exactly a day before now and has no entries near it. The count stays 0; the
  // search does not fall back to the latest errors, which would have found "recent".
  EXPECT_EQ(old["event_count"], 0);
}

// Local time one hour ahead of UTC before 1 March 2026 and two hours ahead from then on.
class SummerTimeClock final : public platform::Clock {
 public:
  // Keeps a reference to the given clock, which must therefore outlive this object.
  explicit SummerTimeClock(const fakes::FakeClock& utc) : utc_(utc) {}
  std::chrono::system_clock::time_point now() const override { return utc_.now(); }
  std::chrono::steady_clock::time_point steady_now() const override { return utc_.steady_now(); }
  LocalTime local(std::chrono::system_clock::time_point t) const override {
    using namespace std::chrono;
    // The change is tied to an instant, midnight UTC on 1 March, so the offset depends on the time
    // asked about and not on now.
    const bool summer = t >= sys_days{year{2026} / 3 / 1};
    // Shifts the instant and lets the inner clock split it into fields. This works only because
    // that clock's local time is UTC.
    return utc_.local(t + hours(summer ? 2 : 1));
  }

 private:
  const fakes::FakeClock& utc_;
};

TEST(Triage, APastedTimeIsFoundUnderTheOffsetInForceAtThatTime) {
  JournalRig rig;
  SummerTimeClock clock(rig.clock);
  // A log of its own over the rig's source, so that the log and the triage read local times from
  // the same clock.
  EventLog log(rig.source, clock);
  const int days20 = 20 * 24 * 3600;  // 2026-02-22 09:26:53 UTC, 10:26:53 local in winter time
  // Now is in March, at two hours ahead, but the pasted time belongs to February, at one hour
  // ahead. 10:26:53 local is thus 09:26:53 UTC, where the first entry lies. Using today's offset
  // would search around 08:26:53 and find nothing; using none would find the second entry instead.
  rig.add("winter", entry(days20, 3, "winter-error", "w") + entry(days20 - 3600, 3, "an-hour-later", "x"));
  Triage triage(log, clock, nullptr);
  const Json r = triage.triage("Error: disk gone at 2026-02-22 10:26:53");
  ASSERT_EQ(r["event_count"], 1) << r.dump(1);
  EXPECT_EQ(r["nearest_source"], "winter-error");
  EXPECT_EQ(r["events"][0]["timestamp"], "2026-02-22 10:26:53");
}

TEST(Triage, WithoutATimestampTheLatestErrorsCountAndFiveAreShown) {
  JournalRig rig;
  std::string text;
  // Twenty-five errors of levels 2 and 3, with svc0 the newest. The count stops at 20, and only
  // five are listed.
  for (int i = 0; i < 25; ++i) text += entry(100 + i, i % 2 ? 3 : 2, "svc" + std::to_string(i), "boom");
  // The warning is newer than every error, so it would become nearest_source if level 4 counted
  // here. The other entry is an error, but three hours old.
  text += entry(50, 4, "just-a-warning", "w") + entry(3 * 3600, 3, "too-old", "o");
  rig.add("errors", text);
  Triage triage(rig.log, rig.clock, nullptr);
  const Json r = triage.triage("segfault in my app");
  EXPECT_EQ(r["event_count"], 20);
  EXPECT_EQ(r["events"].size(), 5u);
  EXPECT_EQ(r["nearest_source"], "svc0");
  EXPECT_EQ(r["timestamp"], nullptr);

  const Json quiet = triage.triage("how do I free up disk space");
  // Text that is not an error still gives the full set of keys, so a reader of the result need not
  // test whether they exist.
  EXPECT_EQ(quiet.dump(), R"({"detected":false,"timestamp":null,"events":[],"event_count":0,"nearest_source":null,"narrated":null})");
  // With both flags set, the same harmless sentence is treated as an error.
  EXPECT_EQ(triage.triage("how do I free up disk space", true, true)["detected"], true);
}

TEST(Triage, TheModelGetsThePasteAndTheEventsAndItsAnswerIsNarrated) {
  JournalRig rig;
  rig.add("one", entry(120, 3, "NetworkManager", std::string(200, 'm')));
  std::string seen_message, seen_context;
  // Stands in for the model. It keeps both arguments for the checks below, and its answer should
  // come back unchanged as the narration.
  Triage triage(rig.log, rig.clock, [&](const std::string& message, const std::string& context) {
    seen_message = message;
    seen_context = context;
    return std::optional<std::string>("Probably the network.");
  });
  // 1000 characters in all, 7 of them before the filler, so the paste is longer than the 800 that
  // are passed on.
  const std::string paste = "error: " + std::string(993, 'p');
  const Json r = triage.triage(paste);
  EXPECT_EQ(r["narrated"], "Probably the network.");
  EXPECT_EQ(seen_message, "Help me understand this error");
  // rfind from position 0 returns 0 only if the context starts with this text. The ellipsis marks
  // the cut.
  EXPECT_EQ(seen_context.rfind("USER PASTED THIS ERROR:\n" + paste.substr(0, 800) + "…\n\nTIMESTAMP HINT: none found\n", 0), 0u)
      << seen_context.substr(0, 900);
  // An entry 120 seconds before 09:26:53 is shown as 09:24:53. Its 200-character message is cut to
  // 160 without a mark.
  EXPECT_NE(seen_context.find("  - [2026-03-14 09:24:53] err NetworkManager id=3: " + std::string(160, 'm') + "\n\nINSTRUCTIONS"),
            std::string::npos)
      << seen_context;
  // The position found must equal the length of the expected heading, which shows that the
  // placeholder line follows it directly.
  EXPECT_EQ(Triage::model_context("x", std::nullopt, Json::array()).find("  (no correlated events found)\n"),
            std::string("USER PASTED THIS ERROR:\nx\n\nTIMESTAMP HINT: none found\nCORRELATED SYSTEM EVENTS (±5 min, same window):\n").size());
}

// Lines without a value are left out: a null timestamp drops its line, and with no events one
// sentence takes the place of both the count and the nearest source.
TEST(Triage, PlainText) {
  EXPECT_EQ(Triage::plain_text(Json{{"detected", false}}), "That didn't look like an error paste. Try pasting the full message.");
  EXPECT_EQ(Triage::plain_text(Json{{"detected", true}, {"timestamp", "2026-01-31 07:05:09"}, {"event_count", 3}, {"nearest_source", "kernel"}}),
            "Here's what I can tell from the paste:\n• Timestamp in paste: 2026-01-31 07:05:09\n• Found 3 system event(s) in the "
            "same window.\n• Nearest source: kernel\n• Open Events to see the raw entries.");
  EXPECT_EQ(Triage::plain_text(Json{{"detected", true}, {"timestamp", nullptr}, {"event_count", 0}, {"nearest_source", nullptr}}),
            "Here's what I can tell from the paste:\n• The system didn't log any Critical/Error events in that window.\n"
            "• Open Events to see the raw entries.");
}

}  // namespace
}  // namespace tavro::diagnostics
