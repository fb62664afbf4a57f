/*
 * Checks the system scanner against faked system readings and real files under the fixture's home
 * folder. A test first fills platform_, probe_ or autostart_ and writes its files, then calls
 * scanner() and compares what comes back. Single scans are checked first, then run_full_scan,
 * which joins them into one record and counts issues, and finally the JSON made from that record.
 * Readings can be replaced between two calls, but a changed cache location needs scanner_.reset()
 * before the next survey.
 */
#include "scan/system_scanner.h"

#include <gtest/gtest.h>

#include "scan/scan_json.h"
#include "scan_fixture.h"

namespace tavro::scan {
namespace {

using platform::ProcessInfo;
// Signed, because process memory and file sizes are signed. GiB is unsigned to suit DiskUsage,
// since brace initialisation rejects a narrowing conversion of computed values such as free_pct *
// GiB.
constexpr std::int64_t MiB = 1048576;
constexpr std::uint64_t GiB = 1073741824;

class Scanner : public ScanFixture {};

// Rows are checked by position because the survey breaks ties by table order. A row without a
// folder on this system stays in the table with an empty path, so the later rows keep their
// indexes.
TEST_F(Scanner, TempTargetsKeepAllTenRowsWithTheirLinuxFolders) {
  const auto& rows = scanner().TEMP_TARGETS;
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].name_en, "Temp files (%TEMP%)");
  EXPECT_EQ(rows[0].path, home() / "tmp");
  EXPECT_EQ(rows[1].name_ja, "Windows 一時ファイル");
  EXPECT_TRUE(rows[1].path.empty());
  EXPECT_EQ(rows[2].path, home() / ".npm/_cacache");
  EXPECT_EQ(rows[3].path, home() / ".cache/pip");
  EXPECT_EQ(rows[5].path, home() / ".config/Code/logs");
  EXPECT_EQ(rows[5].category, "log");
  EXPECT_EQ(rows[6].path, home() / ".cache/google-chrome/Default/Cache");
  EXPECT_TRUE(rows[8].path.empty());
  EXPECT_EQ(rows[9].name_en, "Thumbnail cache");
  EXPECT_EQ(rows[9].path, home() / ".cache/thumbnails");
}

// Two surveys of nearly the same tree. In the first, only npm (3000 bytes) and the temp folder
// (100 bytes) are left to report. In the second the cache folder is back under home, so pip (5000)
// leads, npm and yarn tie at 3000, and the temp folder comes fourth.
TEST_F(Scanner, TempSurveyLargestFirstSkippingProtectedEmptyAndForeign) {
  write_file(home() / ".npm/_cacache/a", 3000);
  write_file(home() / ".cache/pip/wheels/b", 5000);
  write_file(home() / ".cache/yarn/c", 3000);  // ties with npm: table order
  fs::create_directories(home() / ".cache/thumbnails");  // empty: not reported
  write_file(home() / "tmp/mine", 100);
  write_file(home() / "tmp/someone-elses", 90000);
  write_file(home() / "tmp/being-written", 70000);
  make_fresh(home() / "tmp/being-written");
  if (!give_away(home() / "tmp/someone-elses")) GTEST_SKIP() << "needs root to give a file to another user";
  age_everything(platform_);
  // The whole cache folder moved into OneDrive: pip, yarn and thumbnails become protected.
  write_file(home() / "OneDrive/.cache/google-chrome/Default/Cache/x", 7000);
  // With this variable set, the pip, yarn, browser and thumbnail rows point below OneDrive. The
  // npm cache lies outside .cache and is still reported.
  platform_.env.vars["XDG_CACHE_HOME"] = (home() / "OneDrive/.cache").string();
  const auto items = scanner().scan_temp();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name_en, "npm cache");
  EXPECT_EQ(items[0].size, 3000);
  // 3000 / 1024 is 2.93, which is shown without decimals as 3 KB.
  EXPECT_EQ(items[0].size_fmt, "3 KB");
  EXPECT_EQ(items[0].category, "cache");
  EXPECT_TRUE(items[0].safe);
  EXPECT_EQ(items[1].name_en, "Temp files (%TEMP%)");
  // Only the file named mine counts. The other user's 90000 bytes and the 70000 bytes still being
  // written are left out of the size, not just out of a later cleanup.
  EXPECT_EQ(items[1].size, 100);

  platform_.env.vars.erase("XDG_CACHE_HOME");
  // Drops the scanner built with the OneDrive location, so that the next scanner() call works from
  // the changed environment.
  scanner_.reset();
  const auto again = scanner().scan_temp();
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[0].name_en, "pip cache");
  EXPECT_EQ(again[1].name_en, "npm cache");
  EXPECT_EQ(again[2].name_en, "Yarn cache");
}

// The third value of an entry does not decide who manages it: Teams has false and OneDrive Sync
// has true, yet both count as IT managed. The order of the entries is kept.
TEST_F(Scanner, StartupEntriesSplitIntoItManagedAndPersonal) {
  autostart_.entries = {{"Microsoft Teams", "teams --minimized", false},
                        {"Spotify", "spotify", false},
                        {"OneDrive Sync", "onedrive", true},
                        {"Nextcloud", "nextcloud --background", true}};
  const auto entries = scanner().scan_startup();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_TRUE(entries[0].it_managed);
  EXPECT_FALSE(entries[1].it_managed);
  EXPECT_TRUE(entries[2].it_managed);
  EXPECT_EQ(entries[3].command, "nextcloud --background");
}

TEST_F(Scanner, TopTenProcessesByResidentMemory) {
  std::vector<ProcessInfo> list;
  // Memory repeats as 0, 100, 200 and 300 MB, giving three processes at each figure. With the
  // nameless one added below, 1 + 3 + 3 + 3 fills the ten places, and the three processes at 0 MB
  // drop out.
  for (int i = 0; i < 12; ++i) list.push_back({"p" + std::to_string(i), i + 1, (i % 4) * 100 * MiB});
  list.push_back({"", 99, 512 * MiB + MiB / 2});  // 512.5 MB rounds to even
  probe_.processes = list;
  const auto top = scanner().scan_processes();
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top[0].name, "");
  EXPECT_EQ(top[0].mem_mb, 512);
  EXPECT_EQ(top[1].name, "p3");  // equal figures keep listing order
  EXPECT_EQ(top[2].name, "p7");
  EXPECT_EQ(top[3].name, "p11");
  EXPECT_EQ(top[8].name, "p5");
  EXPECT_EQ(top[9].name, "p9");

  // A failed reading gives an empty list or a total of 0 here, not an error the caller has to
  // handle.
  probe_.processes = fail("no /proc");
  probe_.memory = fail("no /proc");
  EXPECT_TRUE(scanner().scan_processes().empty());
  EXPECT_EQ(scanner().scan_total_ram(), 0);
  // 15.5 lies halfway between two whole numbers and becomes 16, the even one.
  probe_.memory = std::int64_t(15.5 * GiB);
  EXPECT_EQ(scanner().scan_total_ram(), 16);
}

TEST_F(Scanner, DiskFiguresOfTheSystemDrive) {
  // The total comes first, then the free space. Used space is the difference, 376.75 GB, which
  // rounds to 376.8, and the free share is 123.25 / 500 = 24.65 %, shown as 25.
  probe_.disk = platform::DiskUsage{500 * GiB, 123 * GiB + GiB / 4};
  const auto disk = scanner().scan_disk();
  ASSERT_TRUE(disk.has_value());
  EXPECT_EQ(probe_.disk_queries.back(), "/");
  EXPECT_DOUBLE_EQ(disk->free_gb, 123.2);  // 123.25 ties to even
  EXPECT_DOUBLE_EQ(disk->used_gb, 376.8);
  EXPECT_DOUBLE_EQ(disk->total_gb, 500.0);
  EXPECT_EQ(disk->pct_free, 25);
  EXPECT_EQ(disk->fmt_free, "123.2 GB");
  EXPECT_EQ(disk->fmt_used, "376.8 GB");
  // The disk reading is the one a full scan cannot do without: scan_disk gives no value, and
  // run_full_scan fails with the probe's own message.
  probe_.disk = fail("/: No such device");
  EXPECT_FALSE(scanner().scan_disk().has_value());
  EXPECT_EQ(scanner().run_full_scan(false).error().message, "/: No such device");
}

// An issue needs free space below 20 %, more than 5 personal apps, or a process above 1500 MB. The
// first case sits exactly on the three limits and gives none, the next three each step over one of
// them, and the last breaks them together.
TEST_F(Scanner, IssueConditionsAndTheirEdges) {
  // Teams is IT managed and must not count. With n = 5 the list has six entries, so counting Teams
  // as personal would raise an issue in the first case.
  const auto personal = [](int n) {
    std::vector<platform::AutostartEntry> e{{"Teams", "teams", false}};
    for (int i = 0; i < n; ++i) e.push_back({"App" + std::to_string(i), "app", false});
    return e;
  };
  const struct {
    std::uint64_t free_pct;
    int personal_apps;
    std::int64_t top_process_mb;
    int issues;
  } cases[] = {
      {20, 5, 1500, 0},
      {19, 5, 1500, 1},
      {20, 6, 1500, 1},
      {20, 5, 1501, 1},
      {10, 7, 3000, 3},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // With a total of 100 GiB, the number of free GiB is also the free percentage.
    probe_.disk = platform::DiskUsage{100 * GiB, cases[i].free_pct * GiB};
    autostart_.entries = personal(cases[i].personal_apps);
    probe_.processes = std::vector<ProcessInfo>{{"big", 1, cases[i].top_process_mb * MiB}};
    const auto r = scanner().run_full_scan(false);
    ASSERT_TRUE(r.has_value()) << "case " << i;
    EXPECT_EQ(r->issues, cases[i].issues) << "case " << i;
  }
  // Temp files above 500 MB and duplicates above 100 MB, measured on the real tree.
  probe_.disk = platform::DiskUsage{100 * GiB, 50 * GiB};
  // Startup apps, processes and disk are set well inside their limits, so the two issues expected
  // below can come only from temp files and duplicates.
  autostart_.entries.clear();
  probe_.processes = std::vector<ProcessInfo>{};
  sparse_file(home() / ".cache/pip/huge", 500 * MiB + 1);
  // One of three equal files has to stay, so two can be saved: 2 * 52428801 = 104857602 bytes,
  // just 2 above the limit of 100 MB.
  for (const char* name : {"a", "b", "c"}) sparse_file(home() / "Downloads" / name, 50 * MiB + 1);
  const auto r = scanner().run_full_scan(true);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->issues, 2);
  EXPECT_EQ(r->total_dupes, 2 * (50 * MiB + 1));
  EXPECT_EQ(r->total_freeable, r->total_temp + r->total_dupes);
  EXPECT_EQ(r->dupe_groups_count, 1);
}

// Readers of the record may rely on its key order, so the keys are compared as a list and the
// nested objects as dumped text.
TEST_F(Scanner, RecordAsJsonWithItsKeysInOrder) {
  platform_.env.vars = {{"COMPUTERNAME", "DESK-1"}, {"USER", "tester"}};
  autostart_.entries = {{"Teams", "teams", false}, {"Spotify", "spotify", true}};
  probe_.processes = std::vector<ProcessInfo>{{"firefox", 10, 800 * MiB}};
  // The same length and fill byte make the two files duplicates of each other.
  write_file(home() / "Downloads/a", 60000, 'j');
  write_file(home() / "Downloads/b", 60000, 'j');
  testing::internal::CaptureStdout();
  const auto r = scanner().run_full_scan(true);
  // Fetching the text also ends the capture, which is why the second scan below starts a new one.
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(printed, "  [1/5] Disk...\n  [2/5] Temp and cache...\n  [3/5] Startup apps...\n  [4/5] RAM processes...\n"
                     "  [5/5] Duplicate scan (" + (home() / "Downloads").string() + ")...\n");
  const OrderedJson j = to_json(*r);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"generated_at", "computer", "user", "disk", "temp_items", "total_temp",
                                            "total_temp_fmt", "startup", "it_apps", "personal_apps", "processes",
                                            "total_ram_gb", "dupes", "total_dupes", "total_dupes_fmt",
                                            "total_freeable", "total_freeable_fmt", "issues", "dupe_groups_count"}));
  EXPECT_EQ(j["generated_at"], "2026-03-14 09:26");
  EXPECT_EQ(j["computer"], "DESK-1");
  EXPECT_EQ(j["user"], "tester");
  // The test sets no disk reading, so these figures, like the 16 GB of RAM, come from the
  // fixture's defaults.
  EXPECT_EQ(j["disk"].dump(), R"({"free_gb":40.0,"used_gb":60.0,"total_gb":100.0,"pct_free":40,"fmt_free":"40.0 GB","fmt_used":"60.0 GB"})");
  EXPECT_EQ(j["it_apps"].dump(), R"([{"name":"Teams","command":"teams","it_managed":true}])");
  EXPECT_EQ(j["personal_apps"][0]["name"], "Spotify");
  EXPECT_EQ(j["processes"].dump(), R"([{"name":"firefox","mem_mb":800}])");
  EXPECT_EQ(j["total_ram_gb"], 16);
  std::vector<std::string> group_keys;
  for (const auto& [k, v] : j["dupes"][0].items()) group_keys.push_back(k);
  EXPECT_EQ(group_keys, (std::vector<std::string>{"files", "count", "total_bytes", "saveable_bytes", "saveable_fmt",
                                                  "total_fmt"}));
  // One of the two copies can be saved: 60000 / 1024 is 58.6, shown as 59 KB.
  EXPECT_EQ(j["total_dupes_fmt"], "59 KB");

  testing::internal::CaptureStdout();
  const auto skipped = scanner().run_full_scan(false);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  [5/5] Duplicate scan skipped.\n"), std::string::npos);
  // Skipping the duplicate scan leaves an empty list under the key.
  EXPECT_TRUE(to_json(*skipped)["dupes"].empty());
}

// The computer name falls back to the probe's host and then to Unknown, the user to Unknown, and
// the system name to Linux.
TEST_F(Scanner, SystemFactsWithFallbacks) {
  probe_.disk = platform::DiskUsage{256 * GiB, 64 * GiB};
  SystemInfo s = scanner().get_system_info();
  EXPECT_EQ(s.computer, "testhost");
  EXPECT_EQ(s.user, "Unknown");
  EXPECT_EQ(s.os, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(s.ram_gb, 16);
  EXPECT_DOUBLE_EQ(s.disk_total_gb, 256.0);
  EXPECT_DOUBLE_EQ(s.disk_free_gb, 64.0);
  probe_.host.clear();
  probe_.os.clear();
  // No reset is needed here, as the user name is looked up again on the next call.
  platform_.env.vars["USERNAME"] = "Ayumi";
  s = scanner().get_system_info();
  EXPECT_EQ(s.computer, "Unknown");
  EXPECT_EQ(s.user, "Ayumi");
  EXPECT_EQ(s.os, "Linux");
  EXPECT_EQ(to_json(s).dump().substr(0, 12), R"({"computer":)");
}

}  // namespace
}  // namespace tavro::scan
