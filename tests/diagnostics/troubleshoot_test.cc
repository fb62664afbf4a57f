/*
 * Checks the rules that turn measurements and events into issues, and the actions a user can start
 * from those issues. The rule tests pass hand-built Json to run_diagnostics and mostly compare the
 * ids that come back, in order. The action tests run a Troubleshooter over a fake launcher: an
 * action id is looked up, its program is searched for among the installed ones and started, and
 * the result goes to a log file. The last test uses that log alone, from several threads and with
 * a damaged file.
 */
#include "diagnostics/troubleshoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "base/file_text.h"
#include "fakes/fake_app_launch.h"
#include "journal_rig.h"

namespace tavro::diagnostics {
namespace {

// Keeps the order of the issues, so comparing two lists checks their sorting as well as their
// content.
std::vector<std::string> ids(const std::vector<DiagnosticIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.id);
  return out;
}

// The defaults stay below every limit, so a case trips only the rules whose figures it sets.
Json scan_with(Json disk, std::int64_t temp = 0, int personal = 0, int top_mb = 100) {
  Json apps = Json::array();
  for (int i = 0; i < personal; ++i) apps.push_back(Json{{"name", "app" + std::to_string(i)}});
  return Json{{"disk", std::move(disk)},
              {"total_temp", temp},
              {"personal_apps", apps},
              {"processes", Json::array({Json{{"name", "firefox"}, {"mem_mb", top_mb}}})}};
}

// Only the percentage varies. The other figures are fixed and serve the texts, so they need not
// agree with it.
Json disk(int pct_free) {
  return Json{{"pct_free", pct_free}, {"fmt_free", "9.0 GB"}, {"free_gb", 9.0}, {"total_gb", 100.0}};
}

TEST(TroubleshootRules, ScanAndMetricsThresholds) {
  // An absent scan or absent metrics means that nothing was measured, and the rules that need them
  // stay silent.
  struct Case {
    std::optional<Json> scan, metrics;
    std::vector<std::string> want;
  };
  const std::int64_t GB = 1073741824;
  // The pairs show which limits are inclusive. Free space below 10% is critical and below 20% low;
  // temporary files and process memory must exceed 1 GiB and 2000 MB; CPU at 95, RAM at 90 and 85
  // degrees already count. A temperature is ignored unless has_temp is true.
  const std::vector<Case> cases{
      {scan_with(disk(9)), std::nullopt, {"critical_disk_space"}},
      {scan_with(disk(10)), std::nullopt, {"low_disk_space"}},
      {scan_with(disk(20)), std::nullopt, {}},
      {scan_with(Json::object()), std::nullopt, {}},  // no figure counts as all free
      {scan_with(disk(50), GB), std::nullopt, {}},
      {scan_with(disk(50), GB + 1), std::nullopt, {"high_temp_cache"}},
      {scan_with(disk(50), 0, 6), std::nullopt, {"too_many_startup"}},
      {scan_with(disk(50), 0, 5), std::nullopt, {}},
      {scan_with(disk(50), 0, 0, 2000), std::nullopt, {}},
      {scan_with(disk(50), 0, 0, 2001), std::nullopt, {"high_memory_process"}},
      {std::nullopt, Json{{"cpu_pct", 95.0}}, {"cpu_maxed"}},
      {std::nullopt, Json{{"cpu_pct", 94.0}}, {}},
      {std::nullopt, Json{{"ram_pct", 90.0}, {"ram_used_mb", 14745.6}, {"ram_total_mb", 16384}}, {"ram_pressure"}},
      {std::nullopt, Json{{"has_temp", true}, {"cpu_temp_c", 85.0}}, {"high_temperature"}},
      {std::nullopt, Json{{"has_temp", false}, {"cpu_temp_c", 99.0}}, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(ids(run_diagnostics(cases[i].scan, cases[i].metrics, std::nullopt)), cases[i].want) << i;

  // The last argument is the drive name used in the text. The evidence turns 9% free into 91%
  // full.
  const auto crit = run_diagnostics(scan_with(disk(9)), std::nullopt, std::nullopt, "/");
  EXPECT_EQ(crit[0].en, "Critical: Only 9.0 GB free on / drive");
  EXPECT_EQ(crit[0].evidence_en, "Disk is 91% full (9.0 GB free of 100.0 GB).");
  EXPECT_EQ(crit[0].evidence_ja, "ディスクは91%使用中（100.0 GB中9.0 GB空き）。");
  EXPECT_EQ(crit[0].actions, (std::vector<std::string>{"clean_temp", "organize_files", "open_disk_cleanup"}));
  const auto ram = run_diagnostics(std::nullopt, Json{{"ram_pct", 90.5}, {"ram_used_mb", 14745.6}, {"ram_total_mb", 16000}}, std::nullopt);
  // 14745.6 MB divided by 1024 gives 14.4, and 16000 MB gives 15.6, which is shown rounded to 16.
  EXPECT_EQ(ram[0].en, "RAM usage at 90.5% (14.4/16 GB)");
  const auto hot = run_diagnostics(std::nullopt, Json{{"has_temp", true}, {"cpu_temp_c", 85.0}}, std::nullopt);
  EXPECT_EQ(hot[0].severity, "warning");
  EXPECT_EQ(hot[0].en, "CPU temperature is 85.0°C");
  // The same issue rises from warning to error at 95 degrees, here given as a whole number instead
  // of a decimal.
  EXPECT_EQ(run_diagnostics(std::nullopt, Json{{"has_temp", true}, {"cpu_temp_c", 95}}, std::nullopt)[0].severity, "error");
}

// In these events level 2 is an error and level 3 a warning. An empty kind is left out altogether,
// so an ordinary event has no such key.
Json ev(const std::string& source, int level, const std::string& kind = "") {
  Json e{{"timestamp", "2026-03-14 09:00:00"}, {"level", level}, {"source", source}, {"event_id", "3"}};
  if (!kind.empty()) e["kind"] = kind;
  return e;
}

Json many(const std::string& source, int n, int level = 2) {
  Json out = Json::array();
  for (int i = 0; i < n; ++i) out.push_back(ev(source, level));
  return out;
}

// Copies the events one by one into a single flat array; putting the arrays into another array
// would nest them.
Json concat(std::initializer_list<Json> parts) {
  Json out = Json::array();
  for (const Json& p : parts)
    for (const Json& e : p) out.push_back(e);
  return out;
}

TEST(TroubleshootRules, EventClassesAndFrequentSources) {
  struct Case {
    Json events;
    std::vector<std::string> want;
  };
  // A source needs three errors to be reported, and only the three most frequent sources are: with
  // 10, 8, 5 and 4 errors the last is dropped. Three unclean boots give one issue and no
  // frequent-errors issue for "shutdown". The id takes the source in lower case with underscores
  // for spaces, cut to 20 characters, which ends the long name at "source_n".
  const std::vector<Case> cases{
      // Unclean boots are power losses, never errors of their source; kernel faults are crashes.
      {concat({Json::array({ev("shutdown", 1, "unclean_shutdown"), ev("shutdown", 1, "unclean_shutdown"),
                            ev("shutdown", 1, "unclean_shutdown")})}),
       {"unexpected_shutdown"}},
      {Json::array({ev("kernel", 1, "kernel_fault")}), {"bsod_detected"}},
      {concat({many("Application Error", 3)}), {"frequent_errors_application_error"}},
      {concat({many("Application Error", 2)}), {}},
      {concat({many("NetworkManager", 5, 3)}), {}},  // warnings are not errors
      {concat({many("d", 4), many("a", 10), many("c", 5), many("b", 8)}),
       {"frequent_errors_a", "frequent_errors_b", "frequent_errors_c"}},
      {concat({many("A Very Long Source Name Indeed", 3)}), {"frequent_errors_a_very_long_source_n"}},
      {concat({many("kernel", 3), Json::array({ev("kernel", 1, "kernel_fault"), ev("shutdown", 1, "unclean_shutdown")})}),
       {"bsod_detected", "unexpected_shutdown", "frequent_errors_kernel"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(ids(run_diagnostics(std::nullopt, std::nullopt, cases[i].events)), cases[i].want) << i;
  const auto issue = run_diagnostics(std::nullopt, std::nullopt, many("Application Error", 3))[0];
  EXPECT_EQ(issue.en, "Application Error has 3 error(s) recently");
  EXPECT_EQ(issue.evidence_en, "Source 'Application Error' logged 3 errors.");
}

TEST(TroubleshootRules, OrderIsSeverityThenConfidenceKeepingRuleOrder) {
  // RAM pressure (warning 85), high memory process (warning 70), a hot CPU at error (75),
  // a critical disk (critical 95).
  const auto issues = run_diagnostics(scan_with(disk(5), 0, 0, 3000),
                                      Json{{"ram_pct", 95}, {"ram_used_mb", 1}, {"ram_total_mb", 1}, {"has_temp", true}, {"cpu_temp_c", 96}},
                                      std::nullopt);
  // The error at 75 comes before the warning at 85, because confidence decides only between issues
  // of equal severity.
  EXPECT_EQ(ids(issues), (std::vector<std::string>{"critical_disk_space", "high_temperature", "ram_pressure", "high_memory_process"}));
}

// A troubleshooter over fakes, with no program installed at first. Members are built in the order
// they are declared, so the troubleshooter must stay below the journal, the actions and the log it
// is given.
struct ActionsRig {
  fakes::TempDir dir;
  fakes::FakeClock clock;
  fakes::FakeAppLaunch launch;
  tests::JournalRig journal;
  TroubleshootActions actions{launch};
  // The data folder does not exist yet; the log has to create it on its first write.
  ActionLog log{dir.path() / "data" / "action_log.json", clock};
  Troubleshooter troubleshooter{journal.log, actions, log, {}};
};

TEST(TroubleshootActions, ExecutionLaunchesTheInstalledCounterpartAndLogsEveryCatalogueResult) {
  ActionsRig rig;
  // An action counts as installed when one of its programs is in this map, so each test decides
  // what exists.
  rig.launch.on_path["plasma-systemmonitor"] = "/usr/bin/plasma-systemmonitor";
  rig.launch.on_path["gnome-software"] = "/usr/bin/gnome-software";
  EXPECT_EQ(rig.troubleshooter.execute_action("open_task_manager").dump(), R"({"ok":true,"action":"opened_task_manager"})");
  // The result keeps its fixed name although a Linux program was started.
  EXPECT_EQ(rig.troubleshooter.execute_action("check_updates")["action"], "opened_windows_update");
  ASSERT_EQ(rig.launch.starts.size(), 2u);
  EXPECT_EQ(rig.launch.starts[0].program, "plasma-systemmonitor");
  EXPECT_EQ(rig.launch.starts[1].args, (std::vector<std::string>{"--mode=updates"}));

  // Missing programs, page actions, prohibited ids: refused, and logged; unknown ids are not.
  EXPECT_EQ(rig.troubleshooter.execute_action("open_event_viewer")["error"],
            "No log viewer is installed (such as gnome-logs or ksystemlog).");
  // Actions that belong to a page are never launched from here, whatever is installed.
  EXPECT_EQ(rig.troubleshooter.execute_action("clean_temp")["error"], "Action 'clean_temp' must be handled by a specific page.");
  EXPECT_EQ(rig.troubleshooter.execute_action("run_sfc")["ok"], false);  // no pkexec here
  EXPECT_EQ(rig.troubleshooter.execute_action("disable_firewall").dump(), R"({"ok":false,"error":"Unknown action"})");
  EXPECT_EQ(rig.troubleshooter.execute_action("rm -rf /")["error"], "Unknown action");
  const Json entries = rig.troubleshooter.get_action_log();
  // Five entries: the two launches and the three refusals of known actions. The two ids answered
  // with "Unknown action" leave no trace in the log.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0]["action"], "open_task_manager");
  EXPECT_EQ(entries[0]["timestamp"], "2026-03-14 09:26:53");
  EXPECT_EQ(entries[4]["action"], "run_sfc");
  EXPECT_EQ(rig.launch.starts.size(), 2u);

  // The administrator action needs pkexec, dpkg and a terminal, and says so.
  rig.launch.on_path["pkexec"] = "/usr/bin/pkexec";
  rig.launch.on_path["dpkg"] = "/usr/bin/dpkg";
  // pkexec and dpkg alone are not enough; the action becomes available only once a terminal is
  // found too.
  EXPECT_EQ(rig.actions.get_action_info("run_sfc")["available"], false);
  rig.launch.on_path["x-terminal-emulator"] = "/usr/bin/x-terminal-emulator";
  const Json info = rig.actions.get_action_info("run_sfc");
  EXPECT_EQ(info["available"], true);
  EXPECT_EQ(info["requires_confirmation"], true);
  EXPECT_NE(info["risk_en"].get<std::string>().find("pkexec"), std::string::npos);
  const Json sfc = rig.troubleshooter.execute_action("run_sfc");
  EXPECT_EQ(sfc["action"], "launched_sfc");
  EXPECT_EQ(rig.launch.starts.back().program, "x-terminal-emulator");
  // The terminal is the program started, and the real command is passed as its last argument.
  EXPECT_NE(rig.launch.starts.back().args.back().find("pkexec dpkg --verify"), std::string::npos);
  EXPECT_EQ(rig.actions.get_action_info("nope"), nullptr);
}

TEST(TroubleshootActions, IssuesOfferOnlyActionsThatExistHereAndSayWhyTheOthersAreNot) {
  ActionsRig rig;
  // Makes open_disk_cleanup available. The other two actions are handled by pages and need no
  // program.
  rig.launch.on_path["baobab"] = "/usr/bin/baobab";
  DiagnosticIssue d = run_diagnostics(scan_with(disk(5)), std::nullopt, std::nullopt)[0];
  const Json issue = rig.troubleshooter.issue_object(d);
  std::vector<std::string> offered;
  for (const Json& a : issue["actions"]) offered.push_back(a["id"]);
  EXPECT_EQ(offered, (std::vector<std::string>{"clean_temp", "organize_files", "open_disk_cleanup"}));
  EXPECT_EQ(issue["actions"][0]["page"], "storage");
  EXPECT_EQ(issue["causes"][0].dump(), R"({"en":"Large temp/cache files","ja":"大量の一時/キャッシュファイル"})");

  d = run_diagnostics(std::nullopt, Json{{"cpu_pct", 99}}, std::nullopt)[0];
  const Json cpu = rig.troubleshooter.issue_object(d);
  // No system monitor is installed in this rig, so the only action for a busy CPU moves to the
  // list of those left out.
  EXPECT_TRUE(cpu["actions"].empty());
  ASSERT_EQ(cpu["actions_left_out"].size(), 1u);
  EXPECT_EQ(cpu["actions_left_out"][0]["id"], "open_task_manager");
}

TEST(ActionLog, KeepsTheNewest200AndLeavesAMalformedFileAlone) {
  fakes::TempDir dir;
  fakes::FakeClock clock;
  const auto file = dir.path() / "data" / "action_log.json";
  ActionLog log(file, clock);
  // A log that was never written reads as empty, not as an error.
  EXPECT_TRUE(log.get_action_log().empty());
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      // Three threads of 67 appends make 201 distinct names, one more than the log keeps. If two
      // appends could overwrite each other, fewer than 200 entries would remain. t is copied
      // because the loop goes on changing it while the threads run.
      for (int i = 0; i < 67; ++i) log.log_action("a" + std::to_string(t * 67 + i), Json{{"ok", true}});
    });
  // All threads must finish before the file is read, or the count could be taken too early.
  for (auto& t : threads) t.join();
  // Read straight from the file, so that the whole log is seen whatever number get_action_log
  // returns.
  const Json all = Json::parse(*read_file_text(file));
  EXPECT_EQ(all.size(), 200u);  // 201 appends, every one arrived, the oldest dropped
  EXPECT_EQ(log.get_action_log(30).size(), 30u);
  // A limited read returns the newest entries with the latest one last, as in the file.
  EXPECT_EQ(log.get_action_log(30).back(), all.back());
  EXPECT_EQ(read_file_text(file)->substr(0, 6), "[\n  {\n");

  fakes::write_text_file(file, "{not json");
  log.log_action("x", Json{{"ok", true}});
  // The new entry is dropped and the file left as it was, so content that cannot be parsed is not
  // replaced by a fresh log.
  EXPECT_EQ(*read_file_text(file), "{not json");
  EXPECT_TRUE(log.get_action_log().empty());
}

}  // namespace
}  // namespace tavro::diagnostics
