/*
 * Runs scans through the bridge and follows their reports: into the history, onto the disk, into
 * the main window and out through the browser-mode server. Starting a scan returns before it is
 * finished, so the tests wait for the scans to go idle before they read the history or a scan's
 * details. Opening a report and fetching one over HTTP both accept only names of the report form
 * that exist in the reports folder.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "app/browser_server.h"
#include "app_fixture.h"
#include "scan/scan_service.h"

namespace tavro::app {
namespace {

// Keeps the addresses it is asked to open and drops the pushes, so a test can count what really
// reached the window.
struct Opened final : PushTarget {
  std::vector<std::string> addresses;
  void push(std::string_view, const std::optional<Json>&) override {}
  void open_address(const std::string& uri, const std::filesystem::path&) override { addresses.push_back(uri); }
};

TEST(ScanMethods, AScanThroughTheBridgeEndsInTheHistoryWithItsReport) {
  AppFixture f;
  EXPECT_EQ(f.api->call("start_scan", {true}).value, (Json{{"ok", true}}));
  f.api->scans().wait_idle();
  const CallResult history = f.api->call("get_history", Json::array());
  ASSERT_TRUE(history.ok) << history.error;
  ASSERT_EQ(history.value.size(), 1u);
  EXPECT_EQ(history.value[0]["status"], "completed");
  const std::string report = history.value[0]["report_path"];
  std::ifstream in(report);
  // The buffer starts as zero bytes. If the report is missing or empty, it stays that way and the
  // search for the tag fails.
  std::string head(200, '\0');
  in.read(head.data(), 200);
  EXPECT_NE(head.find("<html"), std::string::npos) << "the real report is written";
  EXPECT_EQ(std::filesystem::status(report).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "a report is for its user alone";
  // An unknown scan id gives null, not a failed call.
  EXPECT_TRUE(f.api->call("get_scan_detail", {"nope"}).value.is_null());
  EXPECT_EQ(f.api->call("get_scan_progress", Json::array()).value["scanning"], false);
}

TEST(ScanMethods, NoDupesIsReadAsTheScriptMeansIt) {
  AppFixture f;
  // The argument is judged by JavaScript truthiness: 0, an empty text and null ask for the full
  // scan, while 1 and a text with content ask for the quick one.
  const struct {
    Json no_dupes;
    bool quick;
  } cases[] = {{false, false}, {true, true}, {0, false}, {1, true}, {"", false}, {"yes", true}, {nullptr, false}};
  for (const auto& c : cases) {
    // Json::array is spelled out so that each value, null included, is passed as one argument.
    ASSERT_EQ(f.call("start_scan", Json::array({c.no_dupes})), (Json{{"ok", true}})) << c.no_dupes;
    f.api->scans().wait_idle();
    const Json row = f.call("get_scan_detail", {f.api->scans().scan_id()});
    // data_json is a text that itself holds JSON, so it is parsed a second time. Duplicates are
    // searched for only when the scan is not quick.
    EXPECT_EQ(Json::parse(row["data_json"].get<std::string>())["dupes_searched"], !c.quick) << c.no_dupes;
  }
}

TEST(ScanMethods, OnlyOurOwnReportsCanBeOpenedInTheMainWindow) {
  AppFixture f;
  Opened window;
  f.api->set_window(&window);
  std::filesystem::create_directories(f.paths.reports);
  const auto report = f.paths.reports / "report-20260314-092653.html";
  std::ofstream(report) << "<html></html>";
  // This file exists in the right folder, so it can only be refused for its name.
  std::ofstream(f.paths.reports / "notes.html") << "x";
  const std::string folder = "file://" + f.paths.reports.string();
  // The row with .. resolves to the same report inside the reports folder and is accepted, so the
  // path is judged after it is resolved.
  const struct {
    std::string uri;
    bool opened;
  } cases[] = {
      {folder + "/report-20260314-092653.html", true},
      {folder + "/report-20991231-000000.html", false},  // not there
      {folder + "/notes.html", false},
      {folder + "/../reports/report-20260314-092653.html", true},
      {"https://example.com/report-1.html", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(f.api->call("open_report", {c.uri}).value, Json(c.opened)) << c.uri;
  // The first and fourth rows reach the window; a refused address is never handed to it.
  EXPECT_EQ(window.addresses.size(), 2u);
  f.api->set_window(nullptr);
}

TEST(ScanMethods, BrowserModeAnnouncesTheReportAndServesItWithTheToken) {
  AppFixture f;
  BrowserServer server(*f.api, f.os.random, "<main/>", "<hud/>");
  // Port 0 lets the system pick a free port, which is read back from the server below.
  ASSERT_TRUE(server.start({0, false}));
  std::filesystem::create_directories(f.paths.reports);
  std::ofstream(f.paths.reports / "report-20260314-092653.html") << "<html>report body</html>";
  httplib::Client c("127.0.0.1", server.port());
  const httplib::Headers auth = {{"X-Tavro-Token", server.token()}};
  auto ok = c.Get("/api/report?name=report-20260314-092653.html", auth);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "<html>report body</html>");
  // %2F decodes to a slash, so the first name is a path that climbs out of the reports folder.
  for (const char* bad : {"/api/report?name=..%2Fdata%2Fdovrakel.db", "/api/report?name=report-x.html",
                          "/api/report?name=%2Fetc%2Fpasswd"}) {
    auto r = c.Get(bad, auth);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << bad;
  }
  // The same report that was just served is refused once the token header is left out.
  auto no_token = c.Get("/api/report?name=report-20260314-092653.html");
  ASSERT_TRUE(no_token);
  EXPECT_EQ(no_token->status, 403);
}

}  // namespace
}  // namespace tavro::app
