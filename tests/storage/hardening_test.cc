// The database against what users and disks do to it: deleted history, odd legacy files, and
// damaged database files.
#include <gtest/gtest.h>

#include <fstream>

#include "database_fixture.h"
#include "storage/legacy_history.h"
#include "storage/recovery.h"
#include "storage/sqlite_connection.h"

namespace tavro::storage::testing {
namespace {

namespace fs = std::filesystem;

class LegacyHistoryOnce : public DatabaseTest {
 protected:
  // The initializer may use `dir` because the base class fixture is fully constructed before this
  // member.
  fs::path legacy = dir / "scan-history.txt";
};

TEST_F(LegacyHistoryOnce, DeletedHistoryDoesNotComeBackFromTheLegacyFile) {
  fakes::write_text_file(legacy, "2024-05-01 10:00:00 | Issues=1\n2024-05-02 10:00:00 | Issues=2\n");
  EXPECT_EQ(value_of(database().migrate_from_txt(legacy)), 2);
  // The inner dereference yields the flag of whether a row was deleted, so a row that stays behind
  // stops the test before the second import.
  for (const Json& row : value_of(database().list_scans())) ASSERT_TRUE(*database().delete_scan(row["id"].get<std::string>()));
  // The table is empty again here, so the 0 cannot come from finding completed scans. The database
  // has to remember that the import already ran.
  EXPECT_EQ(value_of(database().migrate_from_txt(legacy)), 0);
  EXPECT_EQ(value_of(database().scan_count()), 0);
}

TEST_F(LegacyHistoryOnce, AGiantLineIsCutToTheRowLimits) {
  // 3u << 20 is 3,145,728 characters, and the first line carries them twice: once glued to its
  // time and once as its last field.
  const std::string giant(3u << 20, 'G');
  fakes::write_text_file(legacy, "2024-05-01 10:00:00" + giant + " | Issues=1 | " + giant +
                                     "\n2024-05-03 10:00:00 | Issues=0\n");
  const auto done = value_of(database().import_legacy_history(legacy));
  // Oversized fields are shortened and the line still counts as added, so nothing is reported as
  // skipped.
  EXPECT_EQ(done.added, 2);
  EXPECT_EQ(done.skipped, 0);
  const Json first = value_of(database().get_scan("migrated-0000"));
  EXPECT_LE(first["start_time"].get<std::string>().size(), LEGACY_MAX_TIME);
  EXPECT_LE(first["summary"].get<std::string>().size(), LEGACY_MAX_SUMMARY);
  EXPECT_EQ(first["issues"], 1);
}

TEST(DatabaseRecovery, SettingsThatCanStillBeReadAreCarriedIntoTheFreshDatabase) {
  fakes::TempDir dir;
  fakes::FakeClock clock;
  fakes::FakeRandom random;
  const fs::path path = database_file(dir.path());
  {
    // The inner scope destroys this Database before the file is inspected and overwritten below.
    auto db = Database::open(path, clock, random);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->set_setting("theme", "dark"));
    ASSERT_TRUE(db->set_setting("language", "ja"));
  }
  // Damage the one table start-up reads first, and leave the settings table whole.
  std::int64_t page = 0;
  {
    auto c = sqlite::Connection::open_read_only(path);
    ASSERT_TRUE(c);
    // SQLite lists each table's root page in sqlite_master, which tells the test exactly which
    // page to overwrite.
    auto statement = c->prepare("SELECT rootpage FROM sqlite_master WHERE name = 'schema_version'");
    ASSERT_TRUE(statement);
    auto rows = sqlite::all_rows(*statement);
    ASSERT_TRUE(rows);
    page = (*rows)[0]["rootpage"].get<std::int64_t>();
  }
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1, so page 2 would start at byte 4096. The offset holds for a page
    // size of 4096. Opening with both in and out keeps the rest of the file, where out alone would
    // truncate it.
    file.seekp((page - 1) * 4096);
    const std::string garbage(4096, '\x5a');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  auto opened = open_or_recover(path, clock, random);
  ASSERT_TRUE(opened) << opened.error().message;
  ASSERT_TRUE(opened->recovery);
  EXPECT_NE(opened->recovery->reason.find("malformed"), std::string::npos) << opened->recovery->reason;
  EXPECT_EQ(opened->recovery->settings_kept, 2u);
  EXPECT_EQ(value_of(opened->db.get_setting("theme")), "dark");
  EXPECT_EQ(value_of(opened->db.get_setting("language")), "ja");
  // Recovery keeps the damaged file under a new path instead of deleting it.
  EXPECT_TRUE(fs::exists(opened->recovery->moved_to));
}

TEST(DatabaseRecovery, OnlyDamageMovesTheFileAside) {
  // These errors concern access to the file, not its content, so they must not cause a possibly
  // healthy database to be replaced.
  for (const char* message : {"database is locked", "disk I/O error", "unable to open database file"})
    EXPECT_FALSE(is_damaged_database_error(message)) << message;
  for (const char* message : {"file is not a database", "database disk image is malformed"})
    EXPECT_TRUE(is_damaged_database_error(message)) << message;
}

}  // namespace
}  // namespace tavro::storage::testing
