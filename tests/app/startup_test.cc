/*
 * Runs the load phase of start-up against a temporary data folder and looks at what it leaves on
 * disk and in the database. The fixture points the program at that folder through an environment
 * variable of the fake platform, and a test prepares the folder before it calls run_load_phase.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "storage/database.h"

namespace tavro::app {
namespace {

namespace fs = std::filesystem;

struct LoadFixture {
  // Comes first because os and base are built from its path.
  fakes::TempDir dir;
  fakes::FakePlatform os{dir.path() / "home"};
  fs::path base = dir.path() / "deep" / "Dovrakel";
  LoadFixture() { os.env.vars["TAVRO_DATA_DIR"] = base.string(); }
};

TEST(LoadPhase, CreatesTheFoldersTheLogAndTheDatabaseAndImportsTheLegacyHistory) {
  LoadFixture f;
  fs::create_directories(f.base / "logs");
  // The second line has no free space and an issue count that is no number, yet the expected count
  // of 2 means it is imported as well.
  std::ofstream(f.base / "logs" / "scan-history.txt")
      << "2024-05-01 10:00:00 | Free=12 GB | Issues=3\n2024-05-02 10:00:00 | Issues=x\n";
  auto loaded = run_load_phase(f.os.services);
  ASSERT_TRUE(loaded) << loaded.error().message;
  for (const char* sub : {"reports", "logs", "data"}) EXPECT_TRUE(fs::is_directory(f.base / sub)) << sub;
  EXPECT_TRUE(fs::exists(f.base / "data" / "dovrakel.db"));
  EXPECT_EQ(loaded->paths.error_log, f.base / "logs" / "error.log");
  EXPECT_EQ(*loaded->db->scan_count(), 2);
  EXPECT_FALSE(loaded->main_page.empty());
  // A second start imports nothing more.
  auto again = run_load_phase(f.os.services);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again->db->scan_count(), 2);
}

TEST(LoadPhase, AnUnreadableLegacyHistoryDoesNotStopStartUp) {
  LoadFixture f;
  // A folder where the file should be cannot be read as text.
  fs::create_directories(f.base / "logs" / "scan-history.txt");
  auto loaded = run_load_phase(f.os.services);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(*loaded->db->scan_count(), 0);
}

TEST(LoadPhase, AMissingPageFileFailsTheLoadPhase) {
  LoadFixture f;
  // The folder is never created, so the error has to name the page file that could not be found.
  f.os.env.vars["TAVRO_PAGE_DIR"] = (f.dir.path() / "no-pages").string();
  auto loaded = run_load_phase(f.os.services);
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().message.find("index.html"), std::string::npos);
}

}  // namespace
}  // namespace tavro::app
