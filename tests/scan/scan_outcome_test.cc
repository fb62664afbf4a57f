/*
 * Checks how a finished scan record is turned into a score, a summary line, worded findings and
 * the payload for the page, and when a Downloads folder counts as untidy. The records are built in
 * memory from sample_record, which yields no finding, so each expected finding comes from the
 * field a case changes. Only the Downloads test touches real files, in the temporary home of
 * ScanFixture.
 */
#include "scan/scan_outcome.h"

#include <gtest/gtest.h>

#include "scan_fixture.h"

namespace tavro::scan {
namespace {

// An issue costs 20 points and the score stops at 0: 3 issues give 40, while 7 would give minus 40
// and are held at 0.
TEST(ScanOutcome, ScoreAndLabels) {
  const struct {
    int issues;
    int score;
    const char* en;
    const char* ja;
  } cases[] = {{0, 100, "Excellent", "優秀"}, {1, 80, "Very Good", "とても良い"}, {2, 60, "Good", "良好"},
               {3, 40, "Fair", "普通"},       {4, 20, "Poor", "悪い"},            {5, 0, "Critical", "危険"},
               {7, 0, "Critical", "危険"}};
  for (const auto& c : cases) {
    EXPECT_EQ(score_for_issues(c.issues), c.score) << c.issues;
    EXPECT_STREQ(score_label(c.score).en, c.en) << c.issues;
    EXPECT_STREQ(score_label(c.score).ja, c.ja) << c.issues;
  }
  EXPECT_STREQ(score_label(99).en, "Very Good");  // rounded down to a multiple of 20
}

ScanRecord sample_record() {
  ScanRecord r;
  r.generated_at = "2026-03-14 09:26";
  // The rules read the percentage as it is given, and 30 is above the 20% at which the disk
  // finding ends.
  r.disk = {12.5, 87.5, 100.0, 30, "12.5 GB", "87.5 GB"};
  r.total_temp_fmt = "0 B";
  r.total_dupes_fmt = "0 B";
  r.total_freeable_fmt = "0 B";
  return r;
}

TEST(ScanOutcome, SummaryLineInTheFormTheHistoryImportReads) {
  ScanRecord r = sample_record();
  r.total_temp_fmt = "1.2 GB";
  r.startup.resize(3);
  r.issues = 2;
  EXPECT_EQ(summary_line(r), "Free=12.5 GB | Temp=1.2 GB | Dupes=0 B | Startup=3 | Issues=2");
}

// Most cases sit at a limit or just past it. 500 MB is 524288000 bytes and 100 MB is 104857600, so
// the cases ending in 1 are a single byte over. The start-up finding counts personal apps alone,
// from 6 upwards. Pages and severities are compared as parallel lists, entry by entry.
TEST(ScanOutcome, IssueDetailsAtTheirLimits) {
  struct Case {
    const char* what;
    std::function<void(ScanRecord&)> change;
    std::vector<std::string> pages;
    std::vector<std::string> sevs;
  };
  const std::vector<Case> cases = {
      {"nothing", [](ScanRecord&) {}, {}, {}},
      {"9% free", [](ScanRecord& r) { r.disk.pct_free = 9; }, {"storage"}, {"error"}},
      {"19% free", [](ScanRecord& r) { r.disk.pct_free = 19; }, {"storage"}, {"warning"}},
      {"20% free", [](ScanRecord& r) { r.disk.pct_free = 20; }, {}, {}},
      {"temp at 500 MB", [](ScanRecord& r) { r.total_temp = 524288000; }, {}, {}},
      {"temp above", [](ScanRecord& r) { r.total_temp = 524288001; }, {"storage"}, {"warning"}},
      {"dupes above 100 MB", [](ScanRecord& r) { r.total_dupes = 104857601; }, {"storage"}, {"warning"}},
      {"5 personal apps", [](ScanRecord& r) { r.personal_apps.resize(5); }, {}, {}},
      {"6 personal apps", [](ScanRecord& r) { r.personal_apps.resize(6); }, {"startup"}, {"warning"}},
      {"1500 MB process", [](ScanRecord& r) { r.processes = {{"code", 1500}}; }, {}, {}},
      {"1501 MB process", [](ScanRecord& r) { r.processes = {{"code", 1501}}; }, {"monitor"}, {"warning"}},
  };
  for (const Case& c : cases) {
    ScanRecord r = sample_record();
    c.change(r);
    const OrderedJson details = build_issue_details(r, std::nullopt, "/");
    std::vector<std::string> pages, sevs;
    for (const auto& d : details) {
      pages.push_back(d["page"]);
      sevs.push_back(d["sev"]);
    }
    EXPECT_EQ(pages, c.pages) << c.what;
    EXPECT_EQ(sevs, c.sevs) << c.what;
  }
  // Three findings at once fix their order: disk, memory, then Downloads, which is information and
  // not a warning.
  ScanRecord r = sample_record();
  r.disk.pct_free = 4;
  r.disk.fmt_free = "4.0 GB";
  r.processes = {{"firefox", 2048}};
  const OrderedJson d = build_issue_details(r, DownloadsCheck{42, 7, "/home/u/Downloads"}, "/");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0]["en"], "Critical: Only 4.0 GB free on / (4%)");
  EXPECT_EQ(d[0]["ja"], "重大: /ドライブの空き 4.0 GB のみ (4%)");
  EXPECT_EQ(d[1]["en"], "High memory — firefox using 2048 MB");
  EXPECT_EQ(d[2]["en"], "Downloads has 42 loose files (7 types) — consider organizing");
  EXPECT_EQ(d[2]["ja"], "ダウンロードに 42 個のファイル（7種類）— 整理を推奨");
  EXPECT_EQ(d[2]["sev"], "info");
  EXPECT_EQ(d[2]["page"], "organize");
}

class DownloadsCheckTest : public ScanFixture {};

TEST_F(DownloadsCheckTest, FifteenLooseFilesAreWorthOrganizingFourteenAreNot) {
  const fs::path dl = home() / "Downloads";
  // Even numbers become .zip and odd ones .PDF, seven of each. The hidden file, the folder and the
  // link added next must not count, so the total stays at 14 until "noext" makes it 15.
  for (int i = 0; i < 14; ++i) write_file(dl / ("f" + std::to_string(i) + (i % 2 ? ".PDF" : ".zip")), 1);
  write_file(dl / ".hidden", 1);
  fs::create_directories(dl / "folder.d");
  fs::create_symlink(dl / "f0.zip", dl / "link.txt");
  EXPECT_FALSE(downloads_check(dl)) << "14 files, a hidden one, a folder and a link";
  write_file(dl / "noext", 1);
  const auto found = downloads_check(dl);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->file_count, 15);
  EXPECT_EQ(found->ext_count, 2);  // "pdf" and "zip"; a name without a dot has none
  EXPECT_FALSE(downloads_check(home() / "missing"));
}

TEST(ScanOutcome, PayloadCutsAndAddresses) {
  ScanRecord r = sample_record();
  // The lists are made longer than the payload allows: 15 temp items are cut to 12, 12 processes
  // to 10, 11 duplicate groups to 10, and the 5 paths of a group to 4.
  r.temp_items.resize(15);
  r.temp_items[0] = {"npm cache", "npm キャッシュ", "/home/u/.npm/_cacache", 2048, "2.0 KB", true, "dev"};
  for (int i = 0; i < 12; ++i) r.processes.push_back({"p" + std::to_string(i), 100 + i});
  // The command has 70 letters and 15 Japanese characters, 85 in all, so 10 of the Japanese ones
  // fit into 80. Counting bytes instead would leave room for three of them and cut the fourth
  // apart.
  r.startup = {{"Backup", std::string(70, 'a') + "日本語日本語日本語日本語日本語", false}};
  for (int i = 0; i < 11; ++i) {
    DuplicateGroup g;
    for (int k = 0; k < 5; ++k) g.files.push_back({"/d/f" + std::to_string(k), 10, "f" + std::to_string(k)});
    g.count = 5;
    r.dupes.push_back(g);
  }
  const OrderedJson p =
      build_payload(r, {"abc123def456", "/data/reports/report 1#.html", 80, 1234, OrderedJson::array()});
  // The hash sign has to be encoded, as it would otherwise start a fragment and cut the file name
  // short.
  EXPECT_EQ(p["reportUri"], "file:///data/reports/report%201%23.html");
  EXPECT_EQ(p["scoreLabel"], "Very Good");
  EXPECT_EQ(p["scoreLabelJa"], "とても良い");
  EXPECT_EQ(p["tempItems"].size(), 12u);
  EXPECT_EQ(p["tempItems"][0]["nameJa"], "npm キャッシュ");
  EXPECT_EQ(p["processes"].size(), 10u);
  EXPECT_EQ(p["totalUsedMb"], 100 * 10 + 45);  // the ten listed only
  EXPECT_EQ(p["startupApps"][0]["cmd"], std::string(70, 'a') + "日本語日本語日本語日");  // 80 characters
  EXPECT_EQ(p["topDupes"].size(), 10u);
  EXPECT_EQ(p["topDupes"][0]["paths"].size(), 4u);
  EXPECT_EQ(p["topDupes"][0]["name"], "f0");
  EXPECT_FALSE(p.contains("orgScan"));
  EXPECT_EQ(p.begin().key(), "scanId");
}

}  // namespace
}  // namespace tavro::scan
