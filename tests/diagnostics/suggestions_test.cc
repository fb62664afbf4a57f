// The suggestion checks on scripted machines and real folder trees.
#include <gtest/gtest.h>
#include <utime.h>

#include <fstream>

#include "diagnostics/fake_inventory.h"
#include "diagnostics/suggestions.h"
#include "fakes/fake_autostart.h"
#include "fakes/fake_file_ownership.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_system_probe.h"
#include "fakes/temp_dir.h"
#include "storage/thresholds.h"

namespace tavro::diagnostics::testing {
namespace {

namespace fs = std::filesystem;
// One binary gigabyte, 1024 cubed. It is 64 bits wide so that products such as 1000 * GB do not
// overflow.
constexpr std::uint64_t GB = 1073741824ull;

// Every fake the checks read, over one temporary folder that stands for the home folder. Members
// are built in the order they are declared, so dir must stay first and sources last, as it is made
// from all the others. Tests change the fakes after the rig is built and expect the checks to see
// it, so sources has to look at these very objects.
struct Rig {
  fakes::TempDir dir;
  fakes::FakePlatform os{dir.path()};
  fakes::FakeSystemProbe probe;
  FakeInventory inventory;
  FakePower power;
  fakes::FakeAutostart autostart;
  fakes::FakeFileOwnership ownership;
  // Named before the folder exists. The empty-folder test creates it later and expects nothing
  // below it to be listed.
  scan::ProtectedRoots protect{{{dir.path() / "Documents" / "Locked", {}}}};
  SuggestionSources sources{probe, inventory, power, autostart, ownership, os.folders, os.clock, protect, dir.path(), "/"};
  // Half of the drive is free by default, which gives no storage finding, so tests of other checks
  // need not think about the disk.
  Rig() { probe.disk = platform::DiskUsage{1000 * GB, 500 * GB}; }
};

// The parent folders come first because ofstream does not create them. The stream is a temporary,
// so it is closed before the file is resized. A second call on the same path starts the file anew
// at the given length.
void sized_file(const fs::path& p, std::uintmax_t size) {
  fs::create_directories(p.parent_path());
  std::ofstream(p).put('x');
  fs::resize_file(p, size);  // sparse: takes no room
}

// Call this after any write or resize, since those set the modification time again. A failed
// ASSERT here leaves only this helper; the test goes on with the failure recorded.
void set_times(const fs::path& p, std::time_t atime, std::time_t mtime) {
  utimbuf times{atime, mtime};
  ASSERT_EQ(::utime(p.c_str(), &times), 0);
}

// Covers both sides of the severity steps. With 195 GB of 1000 free, 80.5% is used and nothing is
// reported; with 190 GB free, 81% is used and a warning appears.
TEST(Suggestions, StorageSeverities) {
  const struct {
    std::uint64_t free_gb_tenths;  // of a 1000 GB drive, in tenths of GB
    const char* severity;
  } cases[] = {{2000, nullptr}, {1900, "warning"}, {900, "error"}, {500, "error"}, {400, "critical"}, {1950, nullptr}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Rig rig;
    // Multiplying before dividing keeps the figure exact: GB is not a multiple of 10, so dividing
    // first would lose a fraction of each tenth.
    rig.probe.disk = platform::DiskUsage{1000 * GB, cases[i].free_gb_tenths * GB / 10};
    Suggestion s = check_storage(rig.sources);
    // A null severity in the table means that no finding may appear. The loop moves on here
    // because an empty Suggestion must not be dereferenced.
    if (!cases[i].severity) {
      EXPECT_FALSE(s) << i;
      continue;
    }
    ASSERT_TRUE(s) << i;
    EXPECT_EQ((*s)["severity"], cases[i].severity) << i;
  }
  Rig rig;
  rig.probe.disk = platform::DiskUsage{1000 * GB, 40 * GB};
  Json s = *check_storage(rig.sources);
  // With 960 of 1000 GB used the figure is 96%. The drive named in the text is the last argument
  // of sources, "/".
  EXPECT_EQ(s["en"], "Your storage is 96% full — only 40.0 GB free on /");
  EXPECT_EQ(s["ja"], "ストレージが96%使用中 — /ドライブの空きは40.0 GBのみ");
  // Comparing the dump also fixes the order of the keys and the number types: a whole percentage,
  // but a free figure with a decimal.
  EXPECT_EQ(s["metric"].dump(), R"({"pct_used":96,"free_gb":40.0})");
  EXPECT_EQ(s["action"], "show_storage");
  // The expected order is not alphabetical, so this fails if Json stops keeping keys in the order
  // they were inserted.
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "category", "severity", "en", "ja", "detail_en", "detail_ja", "action", "metric"}));
}

TEST(Suggestions, DriveAndBatteryHealth) {
  Rig rig;
  // The second drive is "Healthy" but offline, which is already a problem. The third is worse, yet
  // the result below is the second drive's warning, not a critical finding.
  rig.inventory.drives = std::vector<platform::DriveHealth>{{"/dev/sda", false, 0, "SSD", "Healthy", "OK", "smartctl"},
                                                            {"/dev/sdb", false, 0, "HDD", "Healthy", "offline", "sysfs"},
                                                            {"/dev/sdc", true, 1, "HDD", "Unhealthy", "Predictive Failure", ""}};
  Json d = *check_disk_health(rig.sources);
  EXPECT_EQ(d["severity"], "warning") << "only the first drive with a problem is judged";
  EXPECT_EQ(d["detail_en"], "HDD disk: Healthy / offline. Back up now.");
  rig.inventory.drives = std::vector<platform::DriveHealth>{{"/dev/sdc", true, 1, "HDD", "Unhealthy", "Predictive Failure", ""}};
  EXPECT_EQ((*check_disk_health(rig.sources))["severity"], "critical");
  // An inventory that cannot be read gives no finding; the error does not surface from the check.
  rig.inventory.drives = fail("smartctl missing");
  EXPECT_FALSE(check_disk_health(rig.sources));

  EXPECT_FALSE(check_battery_health(rig.sources)) << "a desktop";
  platform::BatteryCapacity b;
  // Wear is the share of the design capacity that is lost: 30000 of 50000 leaves 60%, so 40% wear,
  // which is still accepted.
  b.design_mwh = 50000;
  b.full_mwh = 30000;
  b.charge_pct = 80;
  rig.power.battery_list = {b};
  EXPECT_FALSE(check_battery_health(rig.sources)) << "40% wear";
  // 24000 of 50000 leaves 48%, so wear is now 52% and the warning appears.
  rig.power.battery_list[0].full_mwh = 24000;
  Json bat = *check_battery_health(rig.sources);
  EXPECT_EQ(bat["severity"], "warning");
  EXPECT_EQ(bat["metric"]["charge"], 80);
}

// Five personal programs are accepted, six give an info finding and nine a warning.
TEST(Suggestions, StartupProgramsLeaveOutItManagedOnes) {
  const struct {
    int personal;
    const char* severity;
  } cases[] = {{5, nullptr}, {6, "info"}, {9, "warning"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Rig rig;
    // These two must not count. With five personal entries they would make seven, enough for a
    // finding where the table expects none. They are also added first, so they would show up as
    // the first item and in the examples.
    rig.autostart.entries.push_back({"OneDrive", "onedrive", false});
    rig.autostart.entries.push_back({"Microsoft TEAMS", "teams", true});
    // Commands of 150 characters are longer than the 100 that an item keeps, so the cut can be
    // seen below.
    for (int n = 0; n < cases[i].personal; ++n) rig.autostart.entries.push_back({"app" + std::to_string(n), std::string(150, 'c'), false});
    Suggestion s = check_startup_apps(rig.sources);
    // Presence is asserted first, so that the lines after it never read an empty Suggestion.
    ASSERT_EQ(s.has_value(), cases[i].severity != nullptr) << i;
    if (!s) continue;
    EXPECT_EQ((*s)["severity"], cases[i].severity) << i;
    EXPECT_EQ((*s)["items"].size(), size_t(cases[i].personal));
    EXPECT_EQ((*s)["items"][0]["command"].get<std::string>().size(), 100u);
    EXPECT_EQ((*s)["detail_en"], "e.g. app0, app1, app2");
  }
}

TEST(Suggestions, EmptyFoldersCountOnlyTrulyEmptyOnesOutsideSkippedFolders) {
  Rig rig;
  const fs::path docs = rig.dir.path() / "Documents";
  // Only a, b and outer/inner should count. c gets a file below, outer holds a folder, and the
  // rest lie in hidden, skipped or protected places.
  for (const char* p : {"a", "b", "c", "outer/inner", ".hidden/x", "node_modules/y", "lost+found", "Locked/z"})
    fs::create_directories(docs / p);
  sized_file(docs / "c" / "keep.txt", 1);
  EXPECT_FALSE(check_empty_folders(rig.sources)) << "a, b, inner, lost+found's place is skipped: 3";
  fs::create_directories(rig.dir.path() / "Desktop" / "d");
  fs::create_directories(rig.dir.path() / "Downloads" / "e");
  // The two new folders in other roots bring the count from three, which is too few for a finding,
  // to five.
  Json s = *check_empty_folders(rig.sources);
  EXPECT_EQ(s["metric"]["count"], 5);
  EXPECT_EQ(s["severity"], "info");
  for (const Json& p : s["items"]) {
    const std::string path = p.get<std::string>();
    // Holds for outer/inner and for paths without "outer", so it fails only if outer itself is
    // listed: a folder that holds just an empty folder is not empty.
    EXPECT_EQ(path.find("outer/inner") != std::string::npos || path.find("outer") == std::string::npos, true) << path;
    EXPECT_EQ(path.find("node_modules"), std::string::npos);
    EXPECT_EQ(path.find("Locked"), std::string::npos);
  }
  // Six levels below a root are looked at, a seventh is not.
  fs::create_directories(rig.dir.path() / "Desktop" / "l1/l2/l3/l4/l5/l6");
  fs::create_directories(rig.dir.path() / "Desktop" / "m1/m2/m3/m4/m5/m6/m7");
  s = *check_empty_folders(rig.sources);
  // Only l6 is added. m7 is too deep to be seen, and m6 is not empty because it holds m7.
  EXPECT_EQ(s["metric"]["count"], 6);
  // Captures s by reference, so it searches the result of the latest check. Items are compared as
  // whole path strings.
  const auto listed = [&s](const fs::path& p) { return std::find(s["items"].begin(), s["items"].end(), Json(p.string())) != s["items"].end(); };
  EXPECT_TRUE(listed(rig.dir.path() / "Desktop" / "l1/l2/l3/l4/l5/l6"));
  EXPECT_FALSE(listed(rig.dir.path() / "Desktop" / "m1/m2/m3/m4/m5/m6/m7"));
}

TEST(Suggestions, LargeFilesAndFolderUsage) {
  Rig rig;
  const fs::path docs = rig.dir.path() / "Documents";
  const std::uintmax_t MB = 1048576;
  sized_file(docs / "exactly.bin", 200 * MB);
  sized_file(docs / "small.bin", 200 * MB - 1);
  // Ten files of 300 to 309 MB fill the list of ten, which pushes out exactly.bin although it is
  // large enough to qualify.
  for (int i = 0; i < 10; ++i) sized_file(docs / "many" / ("f" + std::to_string(i)), (300 + i) * MB);
  // At 900 MB this would head the list if node_modules were searched.
  sized_file(docs / "node_modules" / "huge.bin", 900 * MB);
  Json s = *check_large_files(rig.sources);
  EXPECT_EQ(s["items"].size(), 10u);
  EXPECT_EQ(s["items"][0]["name"], "f9");
  EXPECT_EQ(s["detail_en"], "Largest: f9 (309 MB)");
  for (const Json& f : s["items"]) EXPECT_NE(f["name"], "exactly.bin") << "the eleventh is dropped";

  Json usage = *check_folder_usage(rig.sources);
  EXPECT_EQ(usage["items"][0]["name"], "Documents");
  EXPECT_EQ(usage["metric"]["folders"], 1);
  // At the bounds: a file of exactly 200 MB is large; a folder of exactly 100 MB is not listed.
  Rig bounds;
  sized_file(bounds.dir.path() / "Desktop" / "exactly.bin", 200 * MB);
  sized_file(bounds.dir.path() / "Pictures" / "p.bin", 100 * MB);
  sized_file(bounds.dir.path() / "Videos" / "v.bin", 100 * MB + 1);
  EXPECT_EQ((*check_large_files(bounds.sources))["items"][0]["name"], "exactly.bin");
  usage = *check_folder_usage(bounds.sources);
  // Largest first: Desktop with 200 MB, then Videos with one byte over 100 MB. Pictures, at
  // exactly 100 MB, is missing.
  ASSERT_EQ(usage["items"].size(), 2u) << usage.dump();
  EXPECT_EQ(usage["items"][0]["name"], "Desktop");
  EXPECT_EQ(usage["items"][1]["name"], "Videos");
  // None of the usual folders exist in this rig, and that must give no finding instead of a
  // failure.
  Rig empty;
  EXPECT_FALSE(check_large_files(empty.sources));
  EXPECT_FALSE(check_folder_usage(empty.sources));
}

TEST(Suggestions, OldDownloadsGoByTheLaterOfAccessAndChange) {
  Rig rig;
  const fs::path dl = rig.dir.path() / "Downloads";
  // Ages are counted from the fake clock, so file times must be set from it too and not from the
  // real time.
  const std::time_t now = std::chrono::system_clock::to_time_t(rig.os.clock.now());
  const std::time_t old = now - 200 * 86400;
  sized_file(dl / "old.iso", 60 * 1048576);
  set_times(dl / "old.iso", old, old);
  // Changed 200 days ago but opened yesterday, so it is not old. Counting it would raise the total
  // from 60 MB to 660 MB.
  sized_file(dl / "opened.iso", 600 * 1048576);
  set_times(dl / "opened.iso", now - 86400, old);
  Json s = *check_old_downloads(rig.sources);
  EXPECT_EQ(s["metric"]["count"], 1);
  EXPECT_EQ(s["items"][0]["name"], "old.iso");
  EXPECT_EQ(s["severity"], "info");
  EXPECT_EQ(s["en"], "Files in Downloads not opened for 180+ days: 60 MB (1 items)");
  fs::resize_file(dl / "old.iso", 40 * 1048576);
  // The resize renewed the modification time, so the old times are set again; that way only the
  // smaller size can explain the missing finding.
  set_times(dl / "old.iso", old, old);
  EXPECT_FALSE(check_old_downloads(rig.sources)) << "under 50 MB in all";
}

// Temporary files are reported from 500 MB and become a warning above 2 GiB; old downloads are
// reported from 50 MB and become a warning above 1 GiB. The lower bounds are inclusive, the upper
// ones exclusive.
TEST(Suggestions, TemporaryAndOldDownloadTotalsAtTheirBounds) {
  const std::int64_t MB = 1048576, GiB = 1024 * MB;
  const struct {
    std::int64_t bytes;
    const char* temp;       // severity of the temp check for that total
    const char* downloads;  // and of the old-downloads check
  } cases[] = {{50 * MB - 1, nullptr, nullptr},  {50 * MB, nullptr, "info"},      {500 * MB - 1, nullptr, "info"},
               {500 * MB, "info", "info"},        {GiB, "info", "info"},           {GiB + 1, "info", "warning"},
               {2 * GiB, "info", "warning"},      {2 * GiB + 1, "warning", "warning"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Rig rig;
    // The temp total is the user's own entries of the temp folder and the pip cache.
    sized_file(rig.dir.path() / "tmp" / "mine.bin", cases[i].bytes - MB);
    // This 1 MB makes up for the 1 MB taken off mine.bin, so the total hits the bound only if both
    // places are counted.
    sized_file(rig.dir.path() / ".cache" / "pip" / "wheel.whl", MB);
    sized_file(rig.dir.path() / "tmp" / "theirs.bin", 4 * GiB);
    // Another user's 4 GiB must be ignored; counted in, it would turn every row into a warning.
    rig.ownership.foreign.insert(rig.dir.path() / "tmp" / "theirs.bin");
    Suggestion temp = check_temp_cache(rig.sources);
    ASSERT_EQ(temp.has_value(), cases[i].temp != nullptr) << i;
    if (temp) {
      EXPECT_EQ((*temp)["severity"], cases[i].temp) << i;
      EXPECT_EQ((*temp)["metric"]["total_bytes"], cases[i].bytes) << i;
    }

    const fs::path old = rig.dir.path() / "Downloads" / "old.iso";
    sized_file(old, cases[i].bytes);
    const std::time_t then = std::chrono::system_clock::to_time_t(rig.os.clock.now()) - 200 * 86400;
    set_times(old, then, then);
    Suggestion downloads = check_old_downloads(rig.sources);
    ASSERT_EQ(downloads.has_value(), cases[i].downloads != nullptr) << i;
    if (downloads) {
      EXPECT_EQ((*downloads)["severity"], cases[i].downloads) << i;
    }
  }
}

TEST(Suggestions, AllChecksSortedBySeverityAndTheSummaryPrompt) {
  Rig rig;
  rig.probe.disk = platform::DiskUsage{1000 * GB, 40 * GB};
  rig.inventory.drives = std::vector<platform::DriveHealth>{{"/dev/sda", false, 0, "SSD", "Warning", "Degraded", ""}};
  for (int n = 0; n < 6; ++n) rig.autostart.entries.push_back({"app" + std::to_string(n), "x", false});
  // The empty folder and the absent battery add nothing, so exactly the three findings set up
  // above remain.
  Json all = run_all_checks(rig.sources);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["id"], "storage_full");
  EXPECT_EQ(all[1]["id"], "disk_health");
  EXPECT_EQ(all[2]["id"], "startup_apps");

  const std::string en = *summary_prompt(all, "en");
  EXPECT_NE(en.find("Findings:\n[critical] Your storage is 96% full — only 40.0 GB free on / (pct_used=96, free_gb=40.0)"),
            std::string::npos);
  const std::string ja = *summary_prompt(all, "ja");
  EXPECT_NE(ja.find("診断結果:\n[critical] ストレージが96%使用中"), std::string::npos);
  // Without findings there is no prompt at all, not an empty one.
  EXPECT_FALSE(summary_prompt(Json::array(), "en"));
  // An unknown severity and a missing one are told apart: the first ranks 9, the second 3.
  EXPECT_EQ(severity_rank(Json{{"severity", "fatal"}}), 9);
  EXPECT_EQ(severity_rank(Json::object()), 3);
}

}  // namespace
}  // namespace tavro::diagnostics::testing
