// Power tools, snapshots, the Boost preview and the explanation of a score change.
#include <gtest/gtest.h>

#include <fstream>

#include "diagnostics/fake_inventory.h"
#include "diagnostics/power.h"
#include "diagnostics/snapshot.h"
#include "diagnostics/snapshot_scans.h"
#include "fakes/fake_metrics_source.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_system_probe.h"
#include "fakes/temp_dir.h"

namespace tavro::diagnostics::testing {
namespace {

namespace fs = std::filesystem;

// Runs the power, snapshot, Boost and score-change code against fakes and checks both the JSON
// returned and what reached the fake system. Tests set a fake's fields, call the tool, then change
// the fields and call again, so the order of the steps matters. The fake clock gives report names
// a known time, and temporary folders hold the files written. Much of the checking is about
// limits: which names are refused, how many entries are kept and where a threshold starts.
TEST(PowerTools, ProfilesRoundTripByName) {
  FakePower source;
  source.profiles = std::vector<platform::PowerProfile>{{"power-saver", false}, {"balanced", true}, {"performance", false}};
  fakes::FakeClock clock;
  PowerTools tools(source, clock, "/nonexistent");
  const Json plans = tools.get_power_plans();
  EXPECT_EQ(plans["active"], "balanced");
  EXPECT_EQ(plans["plans"][0], (Json{{"guid", "power-saver"}, {"name", "Power saver"}, {"active", false}}));
  // A plan's guid is the profile's own name, so the value listed for "performance" can be passed
  // straight back. The display name, such as "Power saver", is only for showing.
  EXPECT_EQ(tools.set_power_plan(plans["plans"][2]["guid"]), (Json{{"ok", true}, {"msg", "Power plan changed."}}));
  for (const Json& bad : {Json("Balanced"), Json("balanced; reboot"), Json(""), Json(3), Json(std::string(41, 'a'))})
    EXPECT_EQ(tools.set_power_plan(bad)["ok"], false) << bad.dump();
  // Five bad values were tried after the good one, including the wrong case, trailing text, a
  // number and 41 characters. A single recorded call shows they were refused before the power
  // source was asked to change anything.
  EXPECT_EQ(source.set_calls, std::vector<std::string>{"performance"}) << "nothing else reached the system";
  source.profiles = fail("no daemon");
  EXPECT_EQ(tools.get_power_plans(), (Json{{"ok", false}, {"plans", Json::array()}, {"active", nullptr}, {"error", "no daemon"}}));
}

TEST(PowerTools, BatteryWearReportAndRestorePoints) {
  // Wear is the share of the design capacity that is lost: (50000 - 42500) / 50000 is 15 %. A
  // design capacity of zero gives 0 instead of a division by zero, and a battery holding more than
  // its design gives a negative figure, -2 for 51000.
  EXPECT_DOUBLE_EQ(wear_pct(50000, 42500), 15.0);
  EXPECT_DOUBLE_EQ(wear_pct(0, 42500), 0.0);
  EXPECT_DOUBLE_EQ(wear_pct(50000, 51000), -2.0);
  FakePower source;
  fakes::FakeClock clock;
  fakes::TempDir dir;
  PowerTools tools(source, clock, dir.path() / "logs" / "battery");
  EXPECT_EQ(tools.get_battery_capacity(), (Json{{"ok", false}, {"msg", "No battery data (desktop or WMI unavailable)."}}));
  EXPECT_EQ(tools.generate_battery_report()["ok"], false);
  platform::BatteryCapacity b;
  b.name = "BAT0";
  // Markup in the model name shows that the report escapes text from the hardware before putting
  // it into HTML.
  b.model = "<script>x</script>";
  b.design_mwh = 50000;
  b.full_mwh = 42500;
  b.cycle_count = 300;
  source.battery_list = {b};
  EXPECT_EQ(tools.get_battery_capacity(),
            (Json{{"ok", true}, {"design_mwh", 50000}, {"full_mwh", 42500}, {"wear_pct", 15.0}, {"cycle_count", 300}}));
  const Json report = tools.generate_battery_report();
  ASSERT_EQ(report["ok"], true) << report.dump();
  const std::string path = report["path"];
  // The name carries the fake clock's time, 2026-03-14 09:26:53. Nothing in the test creates
  // logs/battery, so writing the report has to create the folder as well.
  EXPECT_EQ(path, (dir.path() / "logs/battery/battery-report-20260314-092653.html").string());
  std::ifstream in(path);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string html((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(html.find("15.0 %"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<script>x"), std::string::npos);

  EXPECT_EQ(tools.list_restore_points(), (Json{{"ok", true}, {"items", Json::array()}}));
  EXPECT_EQ(tools.create_restore_point("x")["ok"], false);
  source.tool = "Snapper";
  // When the system has a snapshot tool, the message names it.
  EXPECT_NE(tools.create_restore_point("x")["msg"].get<std::string>().find("Snapper"), std::string::npos);
}

TEST(PowerTools, OnlyABatteryReportOfOursIsOpened) {
  FakePower source;
  fakes::FakeClock clock;
  fakes::TempDir dir;
  const fs::path folder = dir.path() / "logs" / "battery";
  PowerTools tools(source, clock, folder);
  EXPECT_FALSE(tools.battery_report_file(Json("battery-report-20260314-092653.html"))) << "no folder yet";
  fs::create_directories(folder);
  std::ofstream(folder / "battery-report-20260314-092653.html") << "<html></html>";
  // These decoys really exist, so a refusal below comes from the check on the name or file type
  // and not from a missing file.
  std::ofstream(dir.path() / "logs" / "battery-report-elsewhere.html") << "x";
  std::ofstream(dir.path() / "secret.txt") << "x";
  fs::create_symlink(dir.path() / "secret.txt", folder / "battery-report-link.html");
  fs::create_directory(folder / "battery-report-folder.html");
  auto opened = tools.battery_report_file(Json("battery-report-20260314-092653.html"));
  // Ends the test on a refusal, since the next line dereferences the result.
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(*opened, folder / "battery-report-20260314-092653.html");
  // The NUL case gives its length, 41, because a string built from the bare literal would end at
  // the NUL after 35 characters. Those 35 are the name of the real report, which a C file call
  // would then open.
  const struct {
    Json name;
    const char* why;
  } refused[] = {
      {Json("../battery-report-elsewhere.html"), "a way out of the folder"},
      {Json("battery-report-x/../battery-report-20260314-092653.html"), "a slash"},
      {Json("battery-report-\\x.html"), "a backslash"},
      {Json(std::string("battery-report-20260314-092653.html\0.html", 41)), "a NUL that would hide the rest"},
      {Json("battery-report-link.html"), "a link, even to a file"},
      {Json("battery-report-folder.html"), "a folder"},
      {Json("battery-report-20991231-000000.html"), "a missing file"},
      {Json("report-20260314-092653.html"), "a scan report's name"},
      {Json(folder.string() + "/battery-report-20260314-092653.html"), "a whole path"},
      {Json(12), "no text"},
  };
  for (const auto& c : refused) EXPECT_FALSE(tools.battery_report_file(c.name)) << c.why;
  // A well-formed name whose file is gone gets its own message, so the user learns that the report
  // is no longer there.
  EXPECT_NE(tools.battery_report_file(Json("battery-report-20991231-000000.html")).error().message.find("no longer"),
            std::string::npos);
}

TEST(Snapshots, KeepTheNewestTwentyAndCompareByLabel) {
  fakes::FakeMetricsSource metrics;
  fakes::FakeSystemProbe probe;
  fakes::FakeClock clock;
  SnapshotStore store(metrics, probe, clock);
  // With fewer than two snapshots, comparing is refused before labels matter.
  EXPECT_EQ(store.compare_snapshots("", ""), (Json{{"ok", false}, {"msg", "Need at least two snapshots."}}));
  const Json first = store.capture_metrics_snapshot("")["snapshot"];
  EXPECT_EQ(first["label"], "snapshot");
  EXPECT_EQ(first["disk_free_gb"], 40.0);
  store.capture_metrics_snapshot("before");
  // The probe changes between "before" and "after", which gives the deltas: 45 - 40 is 5.0 GB
  // free, and two processes more than before.
  probe.disk = platform::DiskUsage{100ull << 30, 45ull << 30};
  probe.processes = std::vector<platform::ProcessInfo>{{"a", 1, 0}, {"b", 2, 0}};
  store.capture_metrics_snapshot("after");
  store.capture_metrics_snapshot("later");
  Json cmp = store.compare_snapshots("before", "after");
  ASSERT_EQ(cmp["ok"], true);
  EXPECT_EQ(cmp["delta"]["disk_free_gb"], 5.0);
  EXPECT_EQ(cmp["delta"]["proc_count"], 2);
  // A missing label does not stand for the newest snapshot beside the named one: the given label
  // is ignored and "after" is compared with "later".
  cmp = store.compare_snapshots("before", "");
  EXPECT_EQ(cmp["before"]["label"], "after") << "one label alone compares the two newest";
  EXPECT_EQ(cmp["after"]["label"], "later");
  EXPECT_EQ(store.compare_snapshots("before", "nope")["msg"], "Snapshot not found.");
  // Four snapshots are already stored, so 21 more make 25. Keeping twenty drops those four and
  // "n0", leaving "n1" to "n20".
  for (int i = 0; i < 21; ++i) store.capture_metrics_snapshot("n" + std::to_string(i));
  EXPECT_EQ(store.compare_snapshots("n1", "n20")["ok"], true);
  EXPECT_EQ(store.compare_snapshots("n0", "n20")["msg"], "Snapshot not found.") << "the oldest went";
}

TEST(Boost, CandidatesFromTheThresholdUpLargestFirstNeverProtected) {
  fakes::FakeSystemProbe probe;
  std::vector<platform::ProcessInfo> list;
  const std::int64_t MB = 1048576;
  // One megabyte under the threshold, while the next entry sits exactly on it and counts.
  list.push_back({"edge", 10, 1499 * MB});
  list.push_back({"blender", 11, 1500 * MB});
  // Protected by the "ekrn" entry, which has to match without regard to case and as part of a
  // longer name. This process and the three after it are larger than any game, so one that slipped
  // through would take first place.
  list.push_back({"EKRN-agent", 12, 9000 * MB});
  list.push_back({"tavro", 13, 5000 * MB});
  list.push_back({"self", 99, 5000 * MB});
  list.push_back({"", 14, 5000 * MB});
  for (int i = 0; i < 12; ++i) list.push_back({"game" + std::to_string(i), 100 + i, (2000 + i) * MB});
  probe.processes = list;
  const Json out = boost_preview(probe, 99, [] { return std::vector<std::string>{"ekrn"}; });
  // Twelve games and blender qualify, but the list stops at ten, so game11 with 2011 MB leads and
  // the smallest fall off.
  ASSERT_EQ(out["candidates"].size(), 10u);
  EXPECT_EQ(out["candidates"][0], (Json{{"pid", 111}, {"name", "game11"}, {"mem_mb", 2011}}));
  EXPECT_EQ(out["note"], "Boost never closes anything automatically — review the list first.");
  // Without the games, the list is short enough to show the threshold itself: 1500 MB is in, 1499
  // MB is out. This call also passes no source of protected names.
  probe.processes = std::vector<platform::ProcessInfo>{{"edge", 10, 1499 * MB}, {"blender", 11, 1500 * MB}};
  EXPECT_EQ(boost_preview(probe, 99, {})["candidates"], Json::array({Json{{"pid", 11}, {"name", "blender"}, {"mem_mb", 1500}}}));
}

TEST(ScanChange, OneSentencePerChange) {
  Json older = {{"score", 80}, {"disk", {{"free_gb", 50.0}, {"pct_free", 25}}}, {"total_temp", 100 * 1048576},
                {"total_dupes", 0}, {"personal_apps", Json::array()}, {"processes", Json::array()}};
  // Starting from a copy means that only the fields changed below can produce a sentence.
  Json newer = older;
  newer["score"] = 60;
  newer["disk"] = {{"free_gb", 30.0}, {"pct_free", 15}};
  newer["total_temp"] = 700 * 1048576;
  const Json out = explain_scan_change(older, newer);
  EXPECT_EQ(out["delta"], -20);
  std::vector<std::string> sentences;
  for (const Json& c : out["changes"]) sentences.push_back(c["en"]);
  // Crossed limits come before plain differences. Free space went from 25 % to 15 %, past the 20 %
  // mark, and temporary files from 100 MB to 700 MB, past 500 MB; the amounts follow as 30 - 50
  // and 700 - 100.
  EXPECT_EQ(sentences, (std::vector<std::string>{"Free space fell below 20% of the drive.", "Temporary files grew past 500 MB.",
                                                 "Free space changed by -20.0 GB.", "Temporary files changed by +600 MB."}));
  // Swapping the scans turns the same crossings into resolved ones. Two equal scans still give one
  // entry, "none", so the list is not empty, and a scan that is null is refused.
  EXPECT_EQ(explain_scan_change(newer, older)["changes"][0]["kind"], "resolved");
  EXPECT_EQ(explain_scan_change(older, older)["changes"][0]["id"], "none");
  EXPECT_EQ(explain_scan_change(Json(), older)["ok"], false);
}

}  // namespace
}  // namespace tavro::diagnostics::testing
