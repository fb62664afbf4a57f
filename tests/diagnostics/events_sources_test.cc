/*
 * Checks the steps that turn raw journal data into what the user reads: the explanation for a
 * source, the level and label for a priority, the lenient reading of whole numbers, and the
 * summary over a list of events. These are functions of their arguments alone, so the tests need
 * no journal, clock or rig. Most work through tables and print the row index when one fails.
 */
#include "diagnostics/events_sources.h"

#include <gtest/gtest.h>

#include "diagnostics/events.h"

namespace tavro::diagnostics {
namespace {

// Rows are tried in order and the first match wins, so the order of the source table is part of
// its behaviour: "systemd-resolved" would get the general systemd text if that row came first.
// Matching ignores case, as SYSTEMD-LOGIND shows. A name that matches nothing is quoted with its
// hyphens and underscores turned into spaces.
TEST(ExplainSource, FirstKnownRowThenFallbackWordsThenTheName) {
  const std::vector<std::pair<std::string, std::string>> cases{
      // The specific services come before "systemd", which comes before the fallback words.
      {"systemd-coredump", "An app crashed and the system saved a crash dump."},
      {"systemd-resolved", "Looking up a web address (DNS) failed."},
      {"systemd", "A background service failed to start or stopped."},
      {"SYSTEMD-LOGIND", "Sign-in sessions, sleep or the power button logged an event."},
      {"NetworkManager", "A network connection event"},
      {"pipewire-pulse", "The sound system logged a problem."},
      {"kernel", "A low-level system (kernel) component logged an issue."},
      {"my-usb-driver", "A device driver reported a problem."},
      {"backup-daemon", "A background service had a problem."},
      {"upowerd", "A power or battery event"},
      {"frobnicator_x-y", "System component 'frobnicator x y' logged an event. Expand for the raw message."},
      {"", "System component '' logged an event. Expand for the raw message."},
  };
  // Compares just the beginning of the English text, so advice that follows it can be reworded
  // without touching this table.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_TRUE(explain_source(cases[i].first).en.starts_with(cases[i].second)) << i << ": " << explain_source(cases[i].first).en;
  EXPECT_EQ(explain_source("frobnicator").ja, "システムコンポーネント「frobnicator」のイベント。詳細を展開してください。");
}

TEST(EventLevels, PrioritiesLabelsAndWholeNumbers) {
  // Indexed by syslog priority: 0 to 2 become level 1, 3 becomes 2, 4 becomes 3, 5 and 6 become 4,
  // and 7 becomes 5.
  const int want[] = {1, 1, 1, 2, 3, 4, 4, 5};
  for (int p = 0; p < 8; ++p) EXPECT_EQ(level_of_priority(p, 4), want[p]) << p;
  // A priority outside the range gives back the second argument, here once 4 and once 2.
  EXPECT_EQ(level_of_priority(-1, 4), 4);
  EXPECT_EQ(level_of_priority(-1, 2), 2);
  EXPECT_EQ(level_label(9).en, "Unknown");
  // The second argument changes what an unknown level is called: 9 is "Unknown" without it and an
  // error with it.
  EXPECT_EQ(level_label(9, true).ja, "エラー");
  EXPECT_EQ(level_label(5).ja, "詳細");

  // Numbers are cut towards zero (2.9 gives 2) and true counts as 1, but text must be a whole
  // number after trimming, so "1.5" is refused rather than cut.
  const std::vector<std::pair<Json, std::optional<std::int64_t>>> numbers{
      {Json(24), 24},   {Json(2.9), 2},      {Json(" 12 "), 12}, {Json("+3"), 3},        {Json("-2"), -2},
      {Json(true), 1},  {Json("abc"), std::nullopt}, {Json("1.5"), std::nullopt}, {Json(""), std::nullopt},
      {Json(nullptr), std::nullopt}, {Json::array(), std::nullopt},
  };
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(whole_number(numbers[i].first), numbers[i].second) << i;
}

TEST(SummarizeEvents, CountsLevelsAndOrdersSourcesBySeverityThenCount) {
  const auto e = [](const char* source, int level, const char* at) {
    return Json{{"timestamp", at}, {"level", level}, {"source", source}};
  };
  // The times of "a" are out of order on purpose: its latest, 12:00, is neither its first nor its
  // last entry, so it has to be found by comparing.
  const Json events = Json::array({e("a", 3, "2026-01-01 10:00:00"), e("a", 3, "2026-01-01 12:00:00"), e("a", 3, "2026-01-01 11:00:00"),
                                   e("b", 2, "2026-01-01 09:00:00"), e("c", 3, "2026-01-01 08:00:00"), e("c", 1, "2026-01-01 07:00:00")});
  const Json s = EventLog::summarize_events(events);
  EXPECT_EQ(s["total"], 6);
  EXPECT_EQ(s["critical"], 1);
  EXPECT_EQ(s["errors"], 1);
  // The three entries of "a" and the level 3 entry of "c"; with one critical and one error they
  // make up the total of 6.
  EXPECT_EQ(s["warnings"], 4);
  ASSERT_EQ(s["by_source"].size(), 3u);
  EXPECT_EQ(s["by_source"][0]["source"], "c");  // seen with levels 3 and 1: most severe first
  EXPECT_EQ(s["by_source"][0]["max_level"], 1);
  EXPECT_EQ(s["by_source"][1]["source"], "b");
  // Last in spite of having the most events, because severity is compared before count.
  EXPECT_EQ(s["by_source"][2]["source"], "a");
  EXPECT_EQ(s["by_source"][2]["count"], 3);
  EXPECT_EQ(s["by_source"][2]["latest"], "2026-01-01 12:00:00");
}

}  // namespace
}  // namespace tavro::diagnostics
