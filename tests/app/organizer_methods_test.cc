/*
 * Calls the scan, folder and organizing methods by name over a temporary home and checks the
 * returned values, the files on disk and the messages pushed to a recording window. A scan answers
 * at once and delivers its result later as a push, so the tests wait for the scans to go idle
 * before looking at it. The window is declared after the fixture and therefore destroyed first, so
 * each test that attaches one detaches it again before it ends.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "app_fixture.h"
#include "scan/scan_service.h"

namespace tavro::app {
namespace {

namespace fs = std::filesystem;

// Keeps the pushes and answers the folder dialog with a fixed folder.
struct OrganizerWindow final : PushTarget {
  // Guards pushes only; picked and asked_start are read and written without it.
  std::mutex mutex;
  std::vector<std::pair<std::string, Json>> pushes;
  // Empty stands for a dialog the user cancelled.
  std::optional<fs::path> picked;
  fs::path asked_start;
  void push(std::string_view f, const std::optional<Json>& a) override {
    std::lock_guard lock(mutex);
    // A push without an argument is stored as null, which last() also returns for a name that was
    // never pushed.
    pushes.emplace_back(std::string(f), a.value_or(Json()));
  }
  void open_address(const std::string&, const fs::path&) override {}
  std::optional<fs::path> choose_folder(const fs::path& start) override {
    asked_start = start;
    return picked;
  }
  // Searches from the newest push backwards, so with two scans in one test it gives the result of
  // the later one.
  Json last(const std::string& name) {
    std::lock_guard lock(mutex);
    for (auto it = pushes.rbegin(); it != pushes.rend(); ++it)
      if (it->first == name) return it->second;
    return nullptr;
  }
};

TEST(OrganizerMethods, AFullScanCarriesTheDownloadsSummaryAndAQuickScanDoesNot) {
  AppFixture f;
  OrganizerWindow window;
  f.api->set_window(&window);
  const fs::path downloads = f.os.folders.downloads();
  fakes::write_text_file(downloads / "a.pdf", "pdf");
  // At 5000 bytes against 3 this is the larger file, and its category is expected first in the
  // summary.
  fakes::write_text_file(downloads / "b.png", std::string(5000, 'p'));

  // The argument false asks for a full scan and true for a quick one. The ok answer only says that
  // the scan was started.
  ASSERT_EQ(f.api->call("start_scan", {false}).value, (Json{{"ok", true}}));
  f.api->scans().wait_idle();
  const Json full = window.last("onScanDone");
  ASSERT_TRUE(full.contains("orgScan")) << full.dump();
  const Json& org = full["orgScan"];
  EXPECT_EQ(org["folder"], downloads.string());
  EXPECT_EQ(org["total_files"], 2);
  EXPECT_EQ(org["category_count"], 2);
  EXPECT_EQ(org["categories"].begin().key(), "Images");
  EXPECT_EQ(org["categories"]["Images"],
            (Json{{"name", "Images"}, {"icon", "\U0001F5BC\uFE0F"}, {"color", "#A78BFA"}, {"count", 1}, {"total_fmt", "5 KB"}}));

  ASSERT_EQ(f.api->call("start_scan", {true}).value, (Json{{"ok", true}}));
  f.api->scans().wait_idle();
  EXPECT_FALSE(window.last("onScanDone").contains("orgScan"));
  f.api->set_window(nullptr);
}

TEST(OrganizerMethods, FoldersDialogAndModelAdviceThroughTheBridge) {
  AppFixture f;
  const fs::path downloads = f.os.folders.downloads();
  fs::create_directories(downloads);
  EXPECT_EQ(f.api->call("get_default_org_folder", Json::array()).value, downloads.string());
  const Json known = f.api->call("get_known_folders", Json::array()).value;
  EXPECT_EQ(known["downloads"], downloads.string());
  // A folder that is not available keeps its key with a null value, so the page can rely on the
  // key being there.
  EXPECT_TRUE(known["pictures"].is_null());
  ASSERT_TRUE(known.contains("desktop") && known.contains("documents") && known.contains("music"));

  // Having no window and cancelling the dialog give the same null answer, and neither is a failed
  // call.
  EXPECT_TRUE(f.api->call("browse_folder", Json::array()).value.is_null()) << "no window";
  OrganizerWindow window;
  f.api->set_window(&window);
  EXPECT_TRUE(f.api->call("browse_folder", Json::array()).value.is_null()) << "cancelled";
  window.picked = f.dir.path() / "picked";
  EXPECT_EQ(f.api->call("browse_folder", Json::array()).value, (f.dir.path() / "picked").string());
  // The dialog opens at the downloads folder, though the call names no start folder.
  EXPECT_EQ(window.asked_start, downloads);
  f.api->set_window(nullptr);

  // A hand-made scan result with just the fields given here is enough to get advice. The model
  // name is empty in both answers below.
  const Json scan{{"categories", {{"Images", {{"count", 1}, {"total_fmt", "1 KB"}}}}}, {"total_files", 1}, {"total_fmt", "1 KB"}};
  EXPECT_EQ(f.api->call("get_organize_ai", {scan, "ja"}).value,
            (Json{{"summary", "最も大きなカテゴリから整理を始めることをお勧めします。"}, {"model", ""}}));
  // The outer array is spelled out so that the empty object arrives as one argument. A scan
  // without categories gives an empty summary.
  EXPECT_EQ(f.api->call("get_organize_ai", Json::array({Json::object()})).value, (Json{{"summary", ""}, {"model", ""}}));
}

TEST(OrganizerMethods, ApplyUndoAndHistoryKeepTheLogInTheDataFolder) {
  AppFixture f;
  const fs::path downloads = f.os.folders.downloads();
  fakes::write_text_file(downloads / "song.mp3", "la");
  const CallResult scan = f.api->call("scan_organize", {downloads.string()});
  ASSERT_TRUE(scan.ok) << scan.error;
  // The file list goes back to apply_organize exactly as the scan returned it.
  const Json files = scan.value["categories"]["Audio"]["files"];
  const Json moved = f.api->call("apply_organize", {downloads.string(), "Audio", files}).value;
  EXPECT_EQ(moved["moved"], 1) << moved.dump();
  EXPECT_TRUE(fs::exists(downloads / "Audio/song.mp3"));
  ASSERT_TRUE(fs::is_directory(f.paths.logs / "organizer"));
  // Counts the entries of the log folder: one move has left one log.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.paths.logs / "organizer"), fs::directory_iterator()), 1);
  EXPECT_EQ(f.api->call("get_organize_progress", Json::array()).value, (Json{{"running", false}, {"done", 1}, {"total", 1}}));
  EXPECT_EQ(f.api->call("undo_organize", {downloads.string()}).value["restored"], 1);
  // An undo is recorded as a session of its own, so one move and one undo make two.
  EXPECT_EQ(f.api->call("get_organize_history", {downloads.string()}).value["sessions"].size(), 2u);
  // The newest session is now the undo itself, so a second undo is refused instead of moving the
  // files again.
  EXPECT_EQ(f.api->call("undo_organize", {downloads.string()}).value["msg"], "Last session is already an undo.");
  // Wrong argument types are the bridge's refusal, not a move.
  EXPECT_FALSE(f.api->call("apply_organize", {downloads.string(), "Audio", "not a list"}).ok);
}

}  // namespace
}  // namespace tavro::app
