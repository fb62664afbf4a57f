/*
 * Checks the morning briefing end to end on real storage, with a journal written by the test and a
 * fake clock in place of the machine. Scans go through the database and events through the
 * journal; generate_briefing turns both into facts, highlight lines and an optional text from the
 * model, which a lambda plays. The journal's clock also drives the database and the briefing, so
 * advancing it ages the events and changes the briefing's day together. A rig keeps its scans,
 * settings and shown mark, which is why the table test builds a new one per case.
 */
#include "diagnostics/briefing.h"

#include <gtest/gtest.h>

#include "fakes/fake_system_probe.h"
#include "journal_rig.h"
#include "storage/database.h"

namespace tavro::diagnostics {
namespace {

using tests::entry;

// Member order matters: the database file lives in journal.dir and uses journal.clock and random,
// and briefing is built on db, so members are destroyed in the reverse order of that dependence.
// The model lambda captures this, so a rig must stay where it was constructed.
struct BriefingRig {
  tests::JournalRig journal;
  fakes::FakeRandom random;
  fakes::FakeSystemProbe probe;
  std::unique_ptr<storage::Database> db;
  // One entry per model call, the message and the context joined by a newline, so a test can check
  // both the wording and the number of calls.
  std::vector<std::string> asked;
  // Stays empty unless a test sets it, which plays a model that gives no text.
  std::optional<std::string> answer;
  std::unique_ptr<Briefing> briefing;

  BriefingRig() {
    auto opened = storage::Database::open(journal.dir.path() / "db" / "dovrakel.db", journal.clock, random);
    // A gtest ASSERT returns from its function and cannot be used in a constructor, so a failed
    // open has to throw.
    if (!opened) throw std::runtime_error(opened.error().message);
    db = std::make_unique<storage::Database>(std::move(*opened));
    briefing = std::make_unique<Briefing>(*db, journal.log, probe, journal.clock,
                                          [this](const std::string& m, const std::string& context) {
                                            asked.push_back(m + "\n" + context);
                                            return answer;
                                          });
  }
  // Scans complete in the order given, one minute apart.
  void scan(std::int64_t score, std::int64_t issues, double free_gb) {
    auto id = db->create_scan();
    // A failed ASSERT leaves scan() but not the test that called it, so the first failure reported
    // is the one to look at.
    ASSERT_TRUE(id);
    ASSERT_TRUE(db->complete_scan(*id, score, issues, "", Json{{"disk", {{"free_gb", free_gb}}}}, "", 1));
    // Gives two scans different times, so that the latest and the one before it can be told apart.
    journal.clock.advance(std::chrono::minutes(1));
  }
};

TEST(Briefing, HighlightsTable) {
  // One row holds scans as score, issues and free GB, oldest first, then the journal text, then
  // the exact highlight lines in order.
  struct Case {
    std::vector<std::tuple<int, int, double>> scans;
    std::string events;
    std::vector<std::string> want;
  };
  std::string twelve, five, four;
  // Seven entries from apt and five from snapd: the expected line names the more frequent source
  // first.
  for (int i = 0; i < 12; ++i) twelve += entry(100 + i, 3, i < 7 ? "apt" : "snapd", "x");
  // Five errors are enough for a highlight, while the four below still count as a quiet night. In
  // the rows, a loss of 0.4 GB (50.0 to 49.6) gives no disk line but 2.5 GB does, a critical event
  // displaces the line for twelve errors, and an entry 13 * 3600 seconds old falls outside the 12
  // hours.
  for (int i = 0; i < 5; ++i) five += entry(100 + i, 3, i < 3 ? "pipewire" : "kernel", "x");
  for (int i = 0; i < 4; ++i) four += entry(100 + i, 3, "pipewire", "x");
  const std::vector<Case> cases{
      {{}, "", {"Everything looks quiet overnight — no critical events, no score drop."}},
      {{{72, 1, 50.0}, {80, 1, 50.0}}, "", {"Health score up 8 points since last scan (72 → 80)."}},
      {{{80, 1, 50.0}, {60, 2, 49.6}}, "", {"Health score dropped 20 points (80 → 60)."}},
      {{{80, 1, 50.0}, {80, 1, 47.5}}, "", {"Disk filled by 2.5 GB since the previous scan."}},
      {{{80, 1, 47.0}, {80, 1, 50.0}}, "", {"Disk freed up by 3.0 GB since the previous scan."}},
      {{}, entry(200, 1, "kernel", "panic") + twelve, {"1 critical event(s) in the last 12 h — check Events."}},
      {{}, five, {"5 errors in the last 12 h from pipewire, kernel."}},
      {{}, four, {"Everything looks quiet overnight — no critical events, no score drop."}},
      {{}, twelve + entry(13 * 3600, 3, "old", "x"), {"12 errors in the last 12 h from apt, snapd."}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    BriefingRig rig;
    for (const auto& [score, issues, free] : cases[i].scans) rig.scan(score, issues, free);
    if (!cases[i].events.empty()) rig.journal.add("night", cases[i].events);
    // The 12 is the window in hours that the expected texts quote.
    const Json b = rig.briefing->generate_briefing(12, false);
    std::vector<std::string> got;
    for (const Json& h : b["highlights"]) got.push_back(h);
    EXPECT_EQ(got, cases[i].want) << i << " " << b.dump(1);
  }
}

TEST(Briefing, FreshInstallReadsTheDiskLiveAndTheModelNarrates) {
  BriefingRig rig;
  // 42ull << 30 bytes is 42 GiB, which the briefing reports as 42.0. With no scan stored, this
  // live figure is the sole source for free space.
  rig.probe.disk = platform::DiskUsage{100ull << 30, 42ull << 30};
  rig.answer = "Good morning! All is calm.";
  const Json b = rig.briefing->generate_briefing();
  // Unknown scores are JSON null rather than 0, which would read as a real and very bad score.
  EXPECT_EQ(b["score_now"], nullptr);
  EXPECT_EQ(b["score_delta"], nullptr);
  EXPECT_EQ(b["disk_free_gb"], 42.0);
  EXPECT_EQ(b["disk_free_prev"], nullptr);
  EXPECT_EQ(b["narrated"], "Good morning! All is calm.");
  ASSERT_EQ(rig.asked.size(), 1u);
  // The whole prompt is pinned, so a change of wording in the facts or the instructions must be
  // made here too. Null values reach the model as "unknown", while the issue counts become 0.
  EXPECT_EQ(rig.asked[0],
            "Give me the morning briefing\nMORNING BRIEFING FACTS (do NOT invent beyond these):\n"
            "- Health score now: unknown  prev: unknown  delta: unknown\n- Issues now: 0  prev: 0\n"
            "- Free disk GB now: 42.0  prev: unknown\n- Overnight critical events: 0\n- Overnight error events: 0\n"
            "- Top event sources: none\nWrite a 2-sentence 'good morning' briefing summarizing these facts in plain "
            "English. If nothing is wrong, say so cheerfully. Do NOT invent numbers. Do NOT recommend upgrades unless an "
            "issue is listed above.");
  // The plain text is built from the date and the highlights; the model's narration, though
  // present in b, is not part of it.
  EXPECT_EQ(Briefing::plain_text(b), "Good morning. Here's the overnight briefing (2026-03-14).\n• Everything looks quiet "
                                     "overnight — no critical events, no score drop.");
}

TEST(Briefing, OncePerDayUntilDismissedAndNeverWhenSwitchedOff) {
  BriefingRig rig;
  EXPECT_EQ(rig.briefing->get_briefing(false, false)["available"], true);
  // Asking twice shows that reading a briefing does not use it up; mark_shown is what does.
  EXPECT_EQ(rig.briefing->get_briefing(false, false)["available"], true);
  rig.briefing->mark_shown();
  EXPECT_EQ(rig.briefing->get_briefing(false, false).dump(), R"({"available":false,"reason":"already_shown_today"})");
  // A true first argument gets the briefing in spite of the mark.
  EXPECT_EQ(rig.briefing->get_briefing(true, false)["available"], true);
  // Moves the date to 2026-03-15, so the mark left on the day before no longer applies.
  rig.journal.clock.advance(std::chrono::hours(24));
  EXPECT_EQ(rig.briefing->get_briefing(false, false)["date"], "2026-03-15");
  // Case and trailing blanks in the setting are ignored. Nothing was marked as shown on this day,
  // so the refusal below can come only from the setting, although it carries the same reason text.
  ASSERT_TRUE(rig.db->set_setting("briefing_enabled", "FALSE "));
  EXPECT_EQ(rig.briefing->get_briefing(false, false)["reason"], "already_shown_today");
  ASSERT_TRUE(rig.db->set_setting("briefing_enabled", "True"));
  EXPECT_EQ(rig.briefing->get_briefing(false, false)["available"], true);
}

TEST(Briefing, FreeSpaceFromAStoredRecord) {
  // Stored records come in several shapes. A top-level disk_free_gb wins over disk.free_gb (3 over
  // 12.5), disk_usage.free is in bytes (2147483648 / 2^30 = 2.0), and text or a null record gives
  // no value instead of an exception.
  const std::vector<std::pair<Json, std::optional<double>>> cases{
      {Json{{"disk", {{"free_gb", 12.5}}}}, 12.5},
      {Json{{"disk_free_gb", 3}, {"disk", {{"free_gb", 12.5}}}}, 3.0},
      {Json{{"disk_usage", {{"free", 2147483648.0}}}}, 2.0},
      {Json{{"disk", {{"free", "lots"}}}}, std::nullopt},
      {Json(nullptr), std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(record_free_gb(cases[i].first), cases[i].second) << i;
}

}  // namespace
}  // namespace tavro::diagnostics
