/*
 * Runs whole scans through ScanService against a temporary home folder, a real database file and a
 * fake clock, and checks what each scan leaves behind: pushes, notifications, a history row, a
 * report file and the last result. The scan works in the background, so tests either call run,
 * which waits for the end, or hold the job inside a hook until they let it go. The hooks record
 * what they receive under a mutex. Hooks have to be set before the first call of service or run,
 * because the service is built then.
 */
#include "scan/scan_service.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "scan_fixture.h"
#include "storage/database.h"

namespace tavro::scan {
namespace {

class ScanServiceTest : public ScanFixture {
 protected:
  ScanServiceTest() {
    auto opened = storage::Database::open(tmp_.path() / "data" / "dovrakel.db", platform_.clock, platform_.random);
    db_.emplace(std::move(*opened));
    hooks_.push = [this](std::string_view fn, const std::optional<Json>& arg) {
      std::lock_guard lock(mutex_);
      pushes_.push_back(std::string(fn));
      if (arg) last_arg_ = *arg;
      // This runs with mutex_ still held, so a test's callback must not call pushes(), which locks
      // the same non-recursive mutex, nor anything that pushes again before returning.
      if (on_push_) on_push_(fn);
    };
    hooks_.notify = [this](const std::string& title, const std::string& message) {
      std::lock_guard lock(mutex_);
      notes_.push_back(title + ": " + message);
    };
    hooks_.render_report = [](const ScanRecord& r) { return "<html>" + r.computer + "</html>"; };
  }

  ScanService& service() {
    if (!service_) service_.emplace(scanner(), *db_, platform_.services, reports(), hooks_);
    return *service_;
  }
  fs::path reports() const { return tmp_.path() / "data" / "reports"; }
  size_t report_count() const {
    // A scan that never wrote a report may leave no folder, and iterating over a missing one would
    // throw.
    if (!fs::exists(reports())) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(reports()), fs::directory_iterator()));
  }
  std::vector<std::string> pushes() {
    std::lock_guard lock(mutex_);
    return pushes_;
  }
  // Returns the answer of start_scan, but not before the job has ended. After that no scan is
  // pushing any more, which is why tests read last_arg_ and notes_ without the lock.
  Json run(bool no_dupes) {
    Json started = service().start_scan(no_dupes);
    service().wait_idle();
    return started;
  }

  std::optional<storage::Database> db_;
  ScanHooks hooks_;
  // Declared after db_, so it is destroyed first and the database outlives the service that was
  // given it.
  std::optional<ScanService> service_;
  std::mutex mutex_;
  std::vector<std::string> pushes_;
  std::vector<std::string> notes_;
  // The argument of the latest push that had one; a push without an argument leaves the earlier
  // value in place.
  Json last_arg_;
  std::function<void(std::string_view)> on_push_;
};

TEST_F(ScanServiceTest, AFullScanIsRecordedReportedNotifiedAndPushed) {
  const fs::path dl = home() / "Downloads";
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) write_file(dl / name, 1 << 20, 'q');
  // With the three .bin files this makes 16 loose files, enough for the finding that starts at 15,
  // so issueDetails cannot be empty below. The 13 text files are also identical to one another,
  // yet one duplicate group is expected: files of 10 bytes do not form a group.
  for (int i = 0; i < 13; ++i) write_file(dl / ("loose" + std::to_string(i) + ".txt"), 10);
  hooks_.summarize_folder = [](const fs::path& folder) -> std::optional<OrderedJson> {
    return OrderedJson{{"folder", folder.string()}, {"categories", {{"Archives", {{"count", 3}}}}}};
  };

  service().cancel_scan();  // made while no job runs: starting clears it
  EXPECT_EQ(run(false), (Json{{"ok", true}}));
  EXPECT_EQ(pushes(), (std::vector<std::string>{"onScanStart", "onScanDone"}));
  const Json& payload = last_arg_;
  EXPECT_EQ(payload["scanId"], service().scan_id());
  EXPECT_EQ(payload["dupeGroups"], 1);
  EXPECT_EQ(payload["topDupes"][0]["count"], 3);
  EXPECT_EQ(payload["orgScan"]["categories"]["Archives"]["count"], 3);
  EXPECT_TRUE(fs::exists(payload["reportPath"].get<std::string>()));
  EXPECT_TRUE(payload["reportPath"].get<std::string>().ends_with(".html"));
  EXPECT_EQ(fs::path(payload["reportPath"].get<std::string>()).filename().string().substr(0, 7), "report-");

  const Json row = service().get_scan_detail(service().scan_id());
  EXPECT_EQ(row["status"], "completed");
  EXPECT_EQ(row["score"], payload["score"]);
  // The record is stored as JSON text inside the row, so it has to be parsed before its fields can
  // be compared with the pushed payload.
  EXPECT_EQ(Json::parse(row["data_json"].get<std::string>())["score"], payload["score"]);
  EXPECT_EQ(Json::parse(row["data_json"].get<std::string>())["dupes_searched"], true);
  // The worded findings are kept with the record, as the page was given them.
  EXPECT_EQ(Json::parse(row["data_json"].get<std::string>())["issue_details"], payload["issueDetails"]);
  EXPECT_FALSE(payload["issueDetails"].empty());
  ASSERT_NE(service().last_scan_data(), nullptr);
  EXPECT_EQ((*service().last_scan_data())["score"], payload["score"]);
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0], "Scan Complete: Score " + std::to_string(payload["score"].get<int>()) + "/100 · " +
                           std::to_string(payload["issues"].get<int>()) + " issue(s) · " +
                           payload["freeable"].get<std::string>() + " reclaimable");
  EXPECT_FALSE(service().get_scan_progress()["scanning"].get<bool>());
}

TEST_F(ScanServiceTest, AQuickScanHasNoProgressNoDownloadsSummaryAndNotificationsCanBeOff) {
  ASSERT_TRUE(db_->set_setting("show_notifications", "false"));
  bool summarized = false;
  hooks_.summarize_folder = [&](const fs::path&) -> std::optional<OrderedJson> {
    summarized = true;
    return OrderedJson::object();
  };
  run(true);
  EXPECT_FALSE(summarized);
  // The record says no copies were looked for, so a page reading it back does not claim none exist.
  EXPECT_EQ(Json::parse(service().get_scan_detail(service().scan_id())["data_json"].get<std::string>())["dupes_searched"],
            false);
  EXPECT_FALSE(last_arg_.contains("orgScan"));
  EXPECT_EQ(service().get_scan_progress()["pct"], 0);
  EXPECT_TRUE(notes_.empty());
  EXPECT_EQ(pushes().back(), "onScanDone");
}

TEST_F(ScanServiceTest, TheDurationRunsFromTheStartToJustAfterTheReportIsWritten) {
  hooks_.render_report = [this](const ScanRecord&) {
    // The fake clock moves only when told to. The 1234 ms spent here are the whole measured
    // duration, and the 60 seconds added in refresh_context would show up in it if the end were
    // taken later.
    platform_.clock.advance(std::chrono::milliseconds(1234));
    return std::string("<html></html>");
  };
  // Work after the report (the context text, the notification) is not part of the scan's time.
  hooks_.refresh_context = [this](const OrderedJson&) { platform_.clock.advance(std::chrono::seconds(60)); };
  run(true);
  ASSERT_EQ(pushes().back(), "onScanDone");
  EXPECT_EQ(last_arg_["durationMs"], 1234);
  EXPECT_EQ(service().get_scan_detail(service().scan_id())["duration_ms"], 1234);
}

TEST_F(ScanServiceTest, ScansEndingInTheSameSecondKeepTheirOwnReports) {
  // The clock stands still: all three scans end in one second.
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    run(true);
    paths.push_back(last_arg_["reportPath"].get<std::string>());
  }
  EXPECT_EQ(fs::path(paths[0]).filename(), "report-20260314-092653.html");
  // A name already taken gets a number, starting at 2, so a later scan does not overwrite the
  // report that an earlier history row points to.
  EXPECT_EQ(fs::path(paths[1]).filename(), "report-20260314-092653-2.html");
  EXPECT_EQ(fs::path(paths[2]).filename(), "report-20260314-092653-3.html");
  EXPECT_EQ(report_count(), 3u);
  const Json history = service().get_history();
  std::set<std::string> recorded;
  for (const auto& row : history) recorded.insert(row["report_path"].get<std::string>());
  // Compared as sets, since the rows have the same time and their order says nothing here.
  EXPECT_EQ(recorded, std::set<std::string>(paths.begin(), paths.end()));
}

TEST_F(ScanServiceTest, OnlyOneScanRunsAtATime) {
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  // Holds the scan inside the rendering step, so it is certainly still running when the second
  // start is tried. The lambda refers to locals of the test, so wait_idle has to come before they
  // go out of scope.
  hooks_.render_report = [&](const ScanRecord&) {
    std::unique_lock lock(gate);
    opened.wait(lock, [&] { return open; });
    return std::string("<html></html>");
  };
  EXPECT_EQ(service().start_scan(true), (Json{{"ok", true}}));
  EXPECT_EQ(service().start_scan(false), (Json{{"ok", false}, {"reason", "already scanning"}}));
  EXPECT_TRUE(service().get_scan_progress()["scanning"].get<bool>());
  {
    std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();
  service().wait_idle();
  EXPECT_EQ(*db_->scan_count(), 1);
}

TEST_F(ScanServiceTest, AStartRefusedWhileAScanRunsLeavesItsCancelRequestStanding) {
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  // Stops the job at a progress step until the gate opens, which leaves time to request the cancel
  // and try another start. Once open stays true, later steps pass straight through.
  hooks_.progress_for_testing = [&] {
    std::unique_lock lock(gate);
    opened.wait(lock, [&] { return open; });
  };
  ASSERT_EQ(service().start_scan(true), (Json{{"ok", true}}));
  service().cancel_scan();
  // An accepted start clears an old cancel request, but a refused one must not, or the running
  // scan would go on to onScanDone.
  EXPECT_EQ(service().start_scan(true), (Json{{"ok", false}, {"reason", "already scanning"}}));
  {
    std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();
  service().wait_idle();
  EXPECT_EQ(pushes(), (std::vector<std::string>{"onScanStart", "onScanCancelled"}));
  EXPECT_EQ(service().get_scan_detail(service().scan_id())["summary"], "Cancelled by user");
  EXPECT_EQ(*db_->scan_count(), 1);
}

TEST_F(ScanServiceTest, CancellingDuringTheDuplicateSearchEndsWithinAHundredFilesAndKeepsThePreviousScan) {
  run(true);
  const auto previous = service().last_scan_data();
  ASSERT_NE(previous, nullptr);
  const size_t reports_before = report_count();

  const fs::path dl = home() / "Downloads";
  // All 450 files have the same size, so size alone cannot rule out any of them and the search has
  // plenty of work left when the cancel arrives. Being sparse, they take no room on the disk.
  for (int i = 0; i < 450; ++i) sparse_file(dl / ("same" + std::to_string(i) + ".iso"), 60000);
  // Can be set although the service already exists, because the push hook looks up on_push_ at
  // each call. The cancel is requested as soon as the scan announces its start.
  on_push_ = [this](std::string_view fn) {
    if (fn == "onScanStart") service().cancel_scan();
  };
  run(false);
  EXPECT_EQ(pushes().back(), "onScanCancelled");
  const Json progress = service().get_scan_progress();
  EXPECT_LT(progress["done"].get<int>(), 100);
  const Json row = service().get_scan_detail(service().scan_id());
  EXPECT_EQ(row["status"], "failed");
  EXPECT_EQ(row["summary"], "Cancelled by user");
  EXPECT_EQ(report_count(), reports_before);
  // Compares the pointers: the cancelled scan must leave the earlier result itself in place, not
  // an equal copy or null.
  EXPECT_EQ(service().last_scan_data(), previous);
  EXPECT_FALSE(service().scanning());
}

TEST_F(ScanServiceTest, AFailingReportFailsTheEntryAndPushesTheError) {
  // The text of the exception is what the page receives and what the row keeps as its summary. No
  // scan succeeded before, so there is no last result either.
  hooks_.render_report = [](const ScanRecord&) -> std::string { throw std::runtime_error("disk full"); };
  run(true);
  EXPECT_EQ(pushes().back(), "onScanError");
  EXPECT_EQ(last_arg_, Json("disk full"));
  const Json row = service().get_scan_detail(service().scan_id());
  EXPECT_EQ(row["status"], "failed");
  EXPECT_EQ(row["summary"], "disk full");
  EXPECT_EQ(service().last_scan_data(), nullptr);
}

TEST_F(ScanServiceTest, HistoryListsDeletesAndLeavesReportsOnDisk) {
  run(true);
  run(true);
  const Json history = service().get_history();
  ASSERT_EQ(history.size(), 2u);
  // The list leaves out the large stored record; get_scan_detail is the call that returns it.
  EXPECT_FALSE(history[0].contains("data_json"));
  const std::string id = history[0]["id"];
  const std::string report = history[0]["report_path"];
  EXPECT_TRUE(service().delete_history_item(id));
  // The second delete finds no row and says so with false. Deleting removes the history entry
  // alone, so the report file must still exist afterwards.
  EXPECT_FALSE(service().delete_history_item(id));
  EXPECT_TRUE(fs::exists(report));
  EXPECT_TRUE(service().get_scan_detail(id).is_null());
  EXPECT_EQ(service().get_history().size(), 1u);
}

}  // namespace
}  // namespace tavro::scan
