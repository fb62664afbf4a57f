/*
 * Checks what a database looks like on disk once it has been loaded: its location, its tables and
 * indexes, its schema version and its connection settings. The helpers and the last test open a
 * separate raw connection to the same file, so they see what is really stored instead of what the
 * Database object reports. Loading an existing file again must leave its schema and rows as they
 * were.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "database_fixture.h"
#include "storage/queries.h"
#include "storage/sqlite_connection.h"

namespace tavro::storage::testing {
namespace {

// SQLite's internal entries, such as automatic indexes, have names starting with "sqlite_" and are
// filtered out, so what remains is what the schema itself creates.
std::set<std::string> names_of(const std::filesystem::path& path, std::string_view type) {
  auto connection = sqlite::Connection::open(path);
  EXPECT_TRUE(connection);
  auto rows =
      query_rows(*connection, "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'", type);
  EXPECT_TRUE(rows);
  std::set<std::string> names;
  for (const auto& row : *rows) names.insert(row["name"].get<std::string>());
  return names;
}

OrderedJson schema_versions(const std::filesystem::path& path) {
  auto connection = sqlite::Connection::open(path);
  EXPECT_TRUE(connection);
  // A failed query gives a null value, which cannot equal the expected array, so the comparison in
  // the calling test reports it.
  return query_rows(*connection, "SELECT version FROM schema_version").value_or(OrderedJson());
}

TEST_F(DatabaseTest, FirstLoadCreatesFolderTablesIndexesAndVersion) {
  const auto path = database_file(dir.path());
  EXPECT_EQ(path, dir.path() / "data" / "dovrakel.db");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  // Both name checks compare the complete set, so adding or dropping a table or an index in the
  // schema means changing this test as well.
  EXPECT_EQ(names_of(path, "table"), (std::set<std::string>{"scans", "schema_version", "settings", "user_memory"}));
  EXPECT_EQ(names_of(path, "index"),
            (std::set<std::string>{"idx_memory_cat", "idx_memory_last", "idx_scans_start", "idx_scans_status"}));
  EXPECT_EQ(schema_versions(path), OrderedJson::parse(R"([{"version":1}])"));
}

TEST_F(DatabaseTest, SecondLoadChangesNothing) {
  const std::string id = value_of(database().create_scan());
  expect_ok(database().set_setting("language", "ja"));

  // A second Database on the same file while the first still exists. The explicit init_db after it
  // repeats the set-up once more.
  auto again = Database::open(database_file(dir.path()), clock, random);
  ASSERT_TRUE(again) << again.error().message;
  expect_ok(again->init_db());

  // Still one version row: repeated initialization must not append another.
  EXPECT_EQ(schema_versions(database_file(dir.path())), OrderedJson::parse(R"([{"version":1}])"));
  EXPECT_EQ(value_of(again->scan_count()), 1);
  EXPECT_FALSE(value_of(again->get_scan(id)).is_null());
  EXPECT_EQ(value_of(again->get_setting("language")), "ja");
}

TEST_F(DatabaseTest, ConstructorDoesNotTouchTheFile) {
  const auto path = dir.path() / "elsewhere" / "other.db";
  Database unopened(path, clock, random);
  // Looks for the parent folder, which is stricter than looking for the file: construction may not
  // even create the directory. That is left to opening.
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

// WAL mode is recorded in the database file, but foreign key enforcement belongs to each
// connection and is normally off in SQLite. A value of 1 on this fresh connection therefore means
// that Connection::open turns it on.
TEST_F(DatabaseTest, ConnectionsUseWriteAheadLogAndForeignKeys) {
  auto connection = sqlite::Connection::open(database_file(dir.path()));
  ASSERT_TRUE(connection);
  auto mode = query_row(*connection, "PRAGMA journal_mode");
  ASSERT_TRUE(mode);
  EXPECT_EQ((*mode)["journal_mode"], "wal");
  EXPECT_EQ(value_of(query_int(*connection, "PRAGMA foreign_keys")), 1);
}

}  // namespace
}  // namespace tavro::storage::testing
