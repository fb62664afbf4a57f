// Start-up after what a crash, a damaged disk or a careless copy leaves behind, and on a machine
// shared with other users.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/file_lock.h"
#include "scan/scan_service.h"

#include <fstream>

#include "app/startup.h"
#include "base/error_log.h"
#include "base/file_text.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "storage/database.h"

namespace tavro::app {
namespace {

namespace fs = std::filesystem;

// A temporary data folder with a fake platform pointing to it. The members depend on their order:
// os and base are both built from dir, which is destroyed last.
struct StartFolders {
  fakes::TempDir dir;
  fakes::FakePlatform os{dir.path() / "home"};
  fs::path base = dir.path() / "Dovrakel";
  // This variable sends the start-up code to the temporary folder instead of the default data
  // folder.
  StartFolders() { os.env.vars["TAVRO_DATA_DIR"] = base.string(); }
  // The error log path is global to the process. It is cleared while the folder still exists, so
  // later tests do not log into a removed one.
  ~StartFolders() { set_error_log_file({}); }
  // A log that was never written reads as an empty text.
  std::string error_log() const { return read_file_text(base / "logs" / "error.log").value_or(""); }
};

// Gives the permission bits, or 0xFFFF when the file cannot be read. That value is above the
// highest possible mode 0777, so a missing file fails every comparison.
unsigned mode_of(const fs::path& p) {
  struct stat st{};
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0xFFFF;
}

TEST(StartUpHardening, TheDataFolderAndItsFilesAreForTheUserAlone) {
  StartFolders f;
  // What an earlier version left: open folders and files.
  fs::create_directories(f.base / "reports");
  fakes::write_text_file(f.base / "reports" / "report-20240101-000000.html", "<p>old</p>");
  fs::permissions(f.base, fs::perms(0755));
  fs::permissions(f.base / "reports", fs::perms(0755));
  fs::permissions(f.base / "reports" / "report-20240101-000000.html", fs::perms(0644));
  {
    // The database lives only inside this block, so it is closed before the modes are checked.
    auto loaded = run_load_phase(f.os.services);
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_TRUE(loaded->db->set_setting("theme", "dark"));
    log_error("a line, so that the log exists");
  }
  // The empty name stands for the data folder itself.
  for (const char* folder : {"", "reports", "logs", "data"}) EXPECT_EQ(mode_of(f.base / folder), 0700u) << folder;
  for (const char* file : {"data/dovrakel.db", "logs/error.log", "reports/report-20240101-000000.html"})
    EXPECT_EQ(mode_of(f.base / file), 0600u) << file;
  // SQLite keeps these files beside an open database and normally removes them on a clean close,
  // so their modes are checked only if they are there.
  for (const char* side : {"data/dovrakel.db-wal", "data/dovrakel.db-shm"}) {
    if (fs::exists(f.base / side)) {
      EXPECT_EQ(mode_of(f.base / side), 0600u) << side;
    }
  }
}

TEST(StartUpHardening, ADamagedDatabaseIsMovedAsideAndAFreshOneStartsWithANotice) {
  StartFolders f;
  // 8192 letters have no SQLite header, so opening the file fails with the reason expected below.
  fakes::write_text_file(f.base / "data" / "dovrakel.db", std::string(8192, 'x'));
  // Fixing the clock makes the new file name predictable: 4 March 2026 at 05:00 becomes the suffix
  // 20260304-050000.
  f.os.clock.wall = std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + std::chrono::hours(5);

  auto loaded = run_load_phase(f.os.services);
  ASSERT_TRUE(loaded) << loaded.error().message;
  const fs::path moved = f.base / "data" / "dovrakel.db.damaged-20260304-050000";
  EXPECT_TRUE(fs::exists(moved));
  EXPECT_EQ(read_file_text(moved).value_or(""), std::string(8192, 'x')) << "the damaged file is kept as it was";
  // The fresh database is usable at once and holds no scans.
  EXPECT_EQ(*loaded->db->scan_count(), 0);
  ASSERT_TRUE(loaded->notice);
  EXPECT_EQ((*loaded->notice)["kind"], "database_damaged");
  EXPECT_EQ((*loaded->notice)["moved_to"], moved.string());
  EXPECT_EQ((*loaded->notice)["reason"], "file is not a database");
  const std::string log = f.error_log();
  EXPECT_NE(log.find("was damaged (file is not a database). It was moved to " + moved.string()), std::string::npos)
      << log;

  // The next start finds a sound database and says nothing more.
  auto again = run_load_phase(f.os.services);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_FALSE(again->notice);
}

TEST(StartUpHardening, ScansLeftRunningByAnEarlierProcessAreMarkedFailedWithTheReason) {
  StartFolders f;
  auto loaded = run_load_phase(f.os.services);
  ASSERT_TRUE(loaded) << loaded.error().message;
  // Two scans are created and only the second is completed, so the first looks like one whose
  // process died.
  const std::string running = *loaded->db->create_scan("aaaaaaaaaaaa");
  const std::string done = *loaded->db->create_scan("bbbbbbbbbbbb");
  ASSERT_TRUE(loaded->db->complete_scan(done, 80, 1, "fine", Json::object(), "", 10));

  {
    // While another process (the command line) holds the scan lock, its scan is not abandoned.
    auto held = platform::try_lock_file(loaded->paths.base / scan::SCAN_LOCK_FILE);
    // Two checks in one: the attempt gave no error, and the lock was really obtained.
    ASSERT_TRUE(held && *held);
    settle_previous_run(*loaded);
    EXPECT_EQ((*loaded->db->get_scan(running))["status"], "running");
  }
  // The lock was released at the end of the block, so the same call now treats the scan as
  // abandoned.
  settle_previous_run(*loaded);
  const Json row = *loaded->db->get_scan(running);
  EXPECT_EQ(row["status"], "failed");
  EXPECT_EQ(row["summary"], ABANDONED_SCAN_REASON);
  // A failed scan also gets an end time, so it no longer looks unfinished.
  EXPECT_FALSE(row["end_time"].is_null());
  // A scan that had already ended keeps its status.
  EXPECT_EQ((*loaded->db->get_scan(done))["status"], "completed");
}

TEST(StartUpHardening, ALegacyFileOfRandomBytesImportsNothingAndIsLogged) {
  StartFolders f;
  std::string noise;
  // A fixed formula gives the same bytes on each run: 13, 252, 235 and so on. As 7919 is odd,
  // every byte value turns up 16 times in the 4096, zero bytes and line breaks included.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 256);
  fakes::write_text_file(f.base / "logs" / "scan-history.txt", noise);
  auto loaded = run_load_phase(f.os.services);
  // Unusable old history must not stop the start; it is only logged.
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(*loaded->db->scan_count(), 0);
  EXPECT_NE(f.error_log().find("holds no scan lines"), std::string::npos) << f.error_log();
}

TEST(StartUpHardening, ANoDisplayMessageNamesTheDisplayOrSaysNoneIsSet) {
  fakes::FakeEnvironment env;
  // The toolkit's message ends in a colon with no display name after it. With neither variable
  // set, it is replaced by one that says so.
  EXPECT_EQ(display_problem("Cannot open display: ", env), "no display is set: DISPLAY and WAYLAND_DISPLAY are empty");
  env.vars["DISPLAY"] = ":42";
  // With a display set, the empty ending is dropped and the variable is shown with its value.
  EXPECT_EQ(display_problem("Cannot open display: ", env), "Cannot open display (DISPLAY=:42)");
}

}  // namespace
}  // namespace tavro::app
