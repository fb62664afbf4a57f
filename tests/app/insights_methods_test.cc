// The insights methods through the bridge, and what binding the window starts.
#include <algorithm>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <fstream>
#include <thread>

#include "app/browser_server.h"
#include "app_fixture.h"
#include "assistant/loopback_model_server.h"
#include "base/file_text.h"
#include "diagnostics/fake_inventory.h"
#include "fake_watch_timer.h"
#include "app/watches_state.h"
#include "scan/scan_service.h"

namespace tavro::app {
namespace {

// A window that ignores what it is sent, for tests that need one bound just to set off the
// start-up work.
struct Quiet final : PushTarget {
  void push(std::string_view, const std::optional<Json>&) override {}
  void open_address(const std::string&, const std::filesystem::path&) override {}
};

// Each method has its own way to say that it has no data: ok false, a pending count of -1, an
// error key, a null plan or an empty list. The page depends on these shapes, so a change to one of
// them shows here.
TEST(InsightsMethods, AnswerTheirNotAvailableShapesWithoutSources) {
  AppFixture f;
  EXPECT_EQ(f.api->call("get_scheduled_tasks", Json::array()).value["ok"], false);
  EXPECT_EQ(f.api->call("get_windows_update_status", Json::array()).value["pending"], -1);
  EXPECT_TRUE(f.api->call("get_hardware_info", Json::array()).value.contains("error"));
  EXPECT_EQ(f.api->call("get_power_plans", Json::array()).value["active"], nullptr);
  EXPECT_EQ(f.api->call("list_restore_points", Json::array()).value, (Json{{"ok", true}, {"items", Json::array()}}));
  EXPECT_EQ(f.api->call("get_installed_software", Json::array()).value["days"], 90);
  EXPECT_TRUE(f.api->call("get_suggestions", Json::array()).value.is_array());
  // The model server is closed in tests: no summary, and an empty list never asks.
  EXPECT_TRUE(f.api->call("get_ai_summary", Json::array({Json::array(), "en"})).value.is_null());
  EXPECT_TRUE(f.api->call("get_ai_summary", Json::array({Json::array({Json{{"en", "x"}}})})).value.is_null());
  EXPECT_EQ(f.api->call("capture_metrics_snapshot", Json::array({"before"})).value["snapshot"]["label"], "before");
}

TEST(InsightsMethods, TheAiSummarySendsThePromptAloneWhateverTheAiSetting) {
  // Started before the fixture, because the port it listens on goes into the model settings that
  // the fixture is built with.
  fakes::LoopbackModelServer server;
  ASSERT_TRUE(server.listening());
  assistant::ModelServerConfig model;
  model.port = server.port();
  AppFixture f(model);
  ASSERT_TRUE(f.db->set_setting("ai_enabled", "false"));  // the summary does not look at it
  // The first finding has a severity and metrics and becomes "[warning] … (free_gb=4.0, n=3)": the
  // fraction keeps its ".0" and the integer has none. The second has neither, so it falls back to
  // "[info]" and gets no parentheses.
  const Json findings = Json::array(
      {Json{{"severity", "warning"}, {"en", "Disk nearly full"}, {"ja", "ディスクがほぼ満杯"}, {"metric", {{"free_gb", 4.0}, {"n", 3}}}},
       Json{{"en", "No severity"}, {"ja", "重大度なし"}, {"metric", Json::object()}}});
  // The spaces around the answer are there to be trimmed: the summary below comes without them.
  server.set_generate(fakes::LoopbackModelServer::Reply::answer("  Free some space first.  "));
  EXPECT_EQ(f.call("get_ai_summary", Json::array({Json::array(), "en"})), nullptr);
  EXPECT_TRUE(server.generate_requests().empty()) << "no findings, no request";
  EXPECT_EQ(f.call("get_ai_summary", Json::array({findings, "ja"})).dump(),
            R"({"summary":"Free some space first.","model":"qwen2.5:3b","lang":"ja"})");
  // The empty list sent nothing, so the first recorded request belongs to the Japanese call.
  const auto sent = server.generate_requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].content_type, "application/json");
  const Json body = Json::parse(sent[0].body);
  EXPECT_EQ(body["model"], "qwen2.5:3b");
  EXPECT_EQ(body["stream"], false);
  EXPECT_EQ(body["options"], (Json{{"temperature", 0.3}, {"num_predict", 200}}));
  EXPECT_EQ(body["prompt"],
            "あなたはPCヘルスアドバイザーです。以下のPC診断結果を分析し、最も重要な対処から順に、3〜4文の簡潔なアドバイスを日本語で書いてください。"
            "具体的な数値を使い、専門用語を避けてください。\n\n診断結果:\n[warning] ディスクがほぼ満杯 (free_gb=4.0, n=3)\n[info] 重大度なし");
  // With the language left out, English is used. This is the second request, hence index 1 below,
  // and rfind from position 0 giving 0 means that the prompt starts with that sentence.
  EXPECT_EQ(f.call("get_ai_summary", Json::array({findings}))["lang"], "en");
  EXPECT_EQ(Json::parse(server.generate_requests()[1].body)["prompt"].get<std::string>().rfind("You are a PC health advisor.", 0), 0u);

  // An empty answer or a failing server: no summary.
  server.set_generate(fakes::LoopbackModelServer::Reply::answer("   "));
  EXPECT_EQ(f.call("get_ai_summary", Json::array({findings, "en"})), nullptr);
  server.set_generate(fakes::LoopbackModelServer::Reply::body_of("{}", 500));
  EXPECT_EQ(f.call("get_ai_summary", Json::array({findings, "en"})), nullptr);
}

TEST(InsightsMethods, ABatteryReportOpensInTheWindowOrOverTheBrowserPage) {
  // Records the addresses it is asked to open. It is declared ahead of the fixture and so outlives
  // the facade that holds a pointer to it.
  struct Opened final : PushTarget {
    std::vector<std::string> addresses;
    void push(std::string_view, const std::optional<Json>&) override {}
    void open_address(const std::string& uri, const std::filesystem::path&) override { addresses.push_back(uri); }
  } window;
  diagnostics::testing::FakePower battery;
  platform::BatteryCapacity bat0;
  bat0.name = "BAT0";
  bat0.design_mwh = 50000;
  bat0.full_mwh = 42500;
  battery.battery_list = {bat0};
  // The fixture takes the fake battery by address, so the fake has to be declared first.
  AppFixture f(closed_model_server(), &battery);
  // Battery reports are kept with the logs, in a folder of their own.
  const auto folder = f.paths.logs / "battery";
  const Json written = f.call("generate_battery_report");
  ASSERT_EQ(written["ok"], true) << written.dump();
  EXPECT_EQ(std::filesystem::path(written["path"].get<std::string>()).parent_path(), folder);
  EXPECT_TRUE(std::filesystem::is_regular_file(written["path"].get<std::string>()));
  // The name follows the fixture's clock, 2026-03-14 09:26:53.
  const std::string name = "battery-report-20260314-092653.html";
  // Replaces the content with a known body that the server's answer can be compared with. The
  // temporary stream closes at the end of the statement, so the text is on disk before it is read.
  std::ofstream(folder / name) << "<html>battery body</html>";
  // The decoys have well-formed report names, so the name alone cannot rule them out. One lies in
  // the reports folder, one in a battery folder under it, and one in the right folder but as a
  // link to the database.
  std::ofstream(f.paths.reports / "battery-report-20260101-000000.html") << "not in its folder";
  std::filesystem::create_directories(f.paths.reports / "battery");
  std::ofstream(f.paths.reports / "battery" / "battery-report-20260103-000000.html") << "not in its folder";
  std::filesystem::create_symlink(f.paths.database, folder / "battery-report-20260102-000000.html");

  // The same name succeeds two lines below, so the refusal here comes from the missing window.
  EXPECT_EQ(f.api->call("open_battery_report", {name}).value["ok"], false) << "no window to show it in";
  f.api->set_window(&window);
  EXPECT_EQ(f.api->call("open_battery_report", {name}).value["ok"], true);
  for (const char* bad : {"../battery-report-20260101-000000.html", "battery-report-20260102-000000.html",
                          "battery-report-20260101-000000.html", "battery-report-20260103-000000.html"})
    EXPECT_EQ(f.api->call("open_battery_report", {bad}).value["ok"], false) << bad;
  // One address in the list means that the refused names opened nothing.
  EXPECT_EQ(window.addresses, std::vector<std::string>{file_uri(folder / name)});
  // Unbinds the window, so the rest of the test gets the report through the server alone.
  f.api->set_window(nullptr);

  // A browser tab fetches it from its own folder, as it does a scan report.
  BrowserServer server(*f.api, f.os.random, "<main/>", "<hud/>");
  ASSERT_TRUE(server.start({0, false}));
  httplib::Client c("127.0.0.1", server.port());
  // The server makes its own token, and the client sends it along in this header with each
  // request.
  const httplib::Headers auth = {{"X-Tavro-Token", server.token()}};
  auto ok = c.Get("/api/report?name=" + name, auth);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "<html>battery body</html>");
  // In the last name %2F decodes to a slash, which turns it into a path that climbs out of the
  // folder. The others are the decoys from above, and all four get a plain 404.
  for (const char* bad : {"battery-report-20260101-000000.html", "battery-report-20260102-000000.html",
                          "battery-report-20260103-000000.html", "battery-report-..%2F..%2Fdata%2Fdovrakel.db.html"}) {
    auto r = c.Get(std::string("/api/report?name=") + bad, auth);
    // The result is empty when the request itself failed, so this must hold before r is
    // dereferenced.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << bad;
  }
}

// Attaching the main window starts the warm-up, which reads the hardware record once; the page's
// first call then answers from it.
TEST(InsightsMethods, TheWarmUpAfterTheWindowLeavesTheHardwareRecordReady) {
  // Has to outlive the fixture, which is given its address, and counts how often the hardware is
  // read.
  diagnostics::testing::FakeInventory inventory;
  platform::HardwareInventory hw;
  hw.cpu = {"Preloaded CPU", 4, 8, 3600};
  inventory.hardware = hw;
  AppFixture f(closed_model_server(), nullptr, &inventory);
  Quiet window;
  f.api->set_window(&window);
  // The warm-up waits its 8 s first; the bound only guards against a warm-up that never comes.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  // The read happens on another thread, so the test polls the counter. It measures with the steady
  // clock, since the fixture's clock is not the one that runs during the wait.
  while (inventory.hardware_reads.load() == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Exactly one covers both failures: 0 means that the warm-up never came, 2 that it read the
  // record twice.
  ASSERT_EQ(inventory.hardware_reads.load(), 1) << "the warm-up read the hardware record";
  EXPECT_EQ(f.call("get_hardware_info")["cpu"]["name"], "Preloaded CPU");
  EXPECT_EQ(inventory.hardware_reads.load(), 1) << "the page's call answers from the preloaded record";
  // The window is declared after the fixture and is destroyed before it, so the facade must let go
  // of it first.
  f.api->set_window(nullptr);
}

TEST(InsightsMethods, RunScheduleNowRunsTheJobsAndRecordsTheTime) {
  AppFixture f;
  // The space after the comma is deliberate: the list is split and trimmed into two names, run in
  // the order given.
  ASSERT_TRUE(f.db->set_setting("schedule_actions", "snapshot, quick_scan"));
  const CallResult ran = f.api->call("run_schedule_now", Json::array());
  ASSERT_TRUE(ran.ok) << ran.error;
  EXPECT_EQ(ran.value, (Json{{"ok", true}, {"actions", {"snapshot", "quick_scan"}}}));
  // The quick scan goes on after the call has returned, so the history is read once it has
  // finished.
  f.api->scans().wait_idle();
  EXPECT_EQ(f.db->get_setting("schedule_last_run").value_or(""), "2026-03-14 09:26:53");
  EXPECT_EQ(f.api->call("get_history", Json::array()).value.size(), 1u) << "the quick scan ran";
  // A second snapshot gives the comparison its other side. The comparison succeeds because the job
  // stored its own snapshot under the label "scheduled".
  f.api->call("capture_metrics_snapshot", Json::array({"after"}));
  EXPECT_EQ(f.api->call("compare_snapshots", Json::array({"scheduled", "after"})).value["ok"], true);
}

TEST(InsightsMethods, BindingTheWindowScansWhenAskedAndAppliesTheRetention) {
  FakeWatchTimer timer;  // outlives the facade, whose watches wait on it
  AppFixture f;
  // Both settings have to be stored before the window is bound, because binding it starts the work
  // that reads them.
  ASSERT_TRUE(f.db->set_setting("scan_on_startup", "true"));
  ASSERT_TRUE(f.db->set_setting("history_retention_days", "30"));
  // An old scan of this program, and one imported from the earlier version's history file.
  for (const char* id : {"old-scan", "migrated-0001"}) {
    // The two scans are stored with the same values apart from the id, so the id alone decides
    // which one the retention removes.
    auto old = f.db->create_scan(id);
    ASSERT_TRUE(old);
    ASSERT_TRUE(f.db->complete_scan(*old, 100, 0, "old", Json::object(), "", 1));
  }
  // Backdate both past the retention.
  sqlite3* raw = nullptr;
  // A second connection sets the start times directly in the database. The statement has no WHERE
  // and changes every row, so it has to run before the start-up scan adds its own.
  ASSERT_EQ(sqlite3_open(f.paths.database.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE scans SET start_time = '2000-01-01 00:00:00'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  // Set before the window is bound, so that the watches wait on the fake timer. The test never
  // moves that timer on, which keeps them parked.
  f.api->insights().timer.target = &timer;
  Quiet window;
  f.api->set_window(&window);
  // The start-up work runs on a worker: wait until the old entry is gone and the scan has begun.
  Json history;
  for (int i = 0; i < 1000; ++i) {
    // Returns at once if the scan has not begun, so idle alone proves nothing and the history is
    // checked as well.
    f.api->scans().wait_idle();
    history = f.api->call("get_history", Json::array()).value;
    const bool old_gone = std::none_of(history.begin(), history.end(), [](const Json& h) { return h["id"] == "old-scan"; });
    // History is listed newest first: entry 0 is the start-up scan and entry 1 the imported one.
    // The loop sleeps 1000 times 10 ms at most, about ten seconds in total.
    if (old_gone && history.size() == 2 && history[0]["status"] == "completed") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(history.size(), 2u) << history.dump();
  EXPECT_EQ(history[0]["status"], "completed");
  EXPECT_EQ(history[1]["id"], "migrated-0001") << "the imported history stays";
}

TEST(InsightsMethods, ExplainsTheChangeBetweenTwoStoredScans) {
  AppFixture f;
  f.api->call("start_scan", {true});
  // The first scan must finish before the disk changes, or it could see the new value and leave no
  // difference to explain.
  f.api->scans().wait_idle();
  // 10 GiB free of 100 is 10%, below the 20% limit named in the explanation.
  f.probe.disk = platform::DiskUsage{100ull << 30, 10ull << 30};
  f.api->call("start_scan", {true});
  f.api->scans().wait_idle();
  const Json history = f.api->call("get_history", Json::array()).value;
  ASSERT_EQ(history.size(), 2u);
  // The older scan goes first. With the newest listed first that is index 1, and the difference is
  // 80 - 100 = -20.
  const Json out = f.api->call("explain_scan_change", Json::array({history[1]["id"], history[0]["id"]})).value;
  ASSERT_EQ(out["ok"], true) << out.dump();
  EXPECT_EQ(out["delta"], -20);
  EXPECT_EQ(out["changes"][0]["en"], "Free space fell below 20% of the drive.");
  EXPECT_EQ(f.api->call("explain_scan_change", Json::array({"nope", history[0]["id"]})).value["ok"], false);

  // The chat answers the same question.
  const Json reply = f.api->call("chat", Json::array({"Why did my score drop?"})).value;
  EXPECT_EQ(reply["type"], "data");
  const std::string text = reply["content"];
  EXPECT_NE(text.find("went from 100 to 80 (-20)"), std::string::npos) << text;
  EXPECT_NE(text.find("• Free space fell below 20% of the drive."), std::string::npos) << text;
}

// The new database holds no scans, so the reply says what is needed in place of an explanation.
// The second question also mentions health but not a change, and must get a different answer.
TEST(InsightsMethods, TheChatNeedsTwoScansToExplainAScoreChange) {
  AppFixture f;
  const Json reply = f.api->call("chat", Json::array({"why did my health score go down"})).value;
  EXPECT_EQ(reply["type"], "info");
  EXPECT_NE(reply["content"].get<std::string>().find("two completed scans"), std::string::npos);
  EXPECT_NE(f.api->call("chat", Json::array({"how is my pc health"})).value["content"], reply["content"])
      << "other health questions go on to the phrase table";
}

}  // namespace
}  // namespace tavro::app
