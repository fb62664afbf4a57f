/*
 * Checks that storage failures come back as failed results with a usable message and leave the
 * stored data as it was. The tests cause real failures: unusable paths, a damaged file, a held
 * lock, work that fails midway and a broken record. Some go through Database, while others use a
 * Connection or with_transaction directly on the same file to create states that Database would
 * not produce by itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "database_fixture.h"
#include "storage/queries.h"
#include "storage/sqlite_transaction.h"

namespace tavro::storage::testing {
namespace {

using sqlite::Connection;
using sqlite::TransactionKind;

class FailureTest : public DatabaseTest {};

TEST_F(FailureTest, AFolderInPlaceOfTheFileFailsEveryOperation) {
  const auto folder = dir.path() / "not-a-file.db";
  std::filesystem::create_directories(folder);
  // Constructing the object reports nothing, so the bad path shows up in the first operation.
  // Database::open fails at once instead.
  Database broken(folder, clock, random);
  EXPECT_FALSE(broken.init_db());
  auto count = broken.scan_count();
  ASSERT_FALSE(count);
  EXPECT_FALSE(count.error().message.empty());
  EXPECT_FALSE(broken.remember_fact("x"));
  EXPECT_FALSE(broken.get_setting("language")) << "not even the default is made up";
  EXPECT_FALSE(Database::open(folder, clock, random));
}

TEST_F(FailureTest, ADamagedFileFailsWithSqlitesMessage) {
  const auto path = dir.path() / "damaged.db";
  // SQLite reads the header when the file is first used, and these 4096 bytes do not begin with
  // the one it expects.
  std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
  auto opened = Database::open(path, clock, random);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "file is not a database");
}

TEST_F(FailureTest, AFolderThatCannotBeCreatedFailsOpen) {
  // A regular file stands where a parent folder is needed, so the data folder cannot be made below
  // it.
  const auto blocker = dir.path() / "blocker";
  std::ofstream(blocker) << "a file";
  EXPECT_FALSE(Database::open(blocker / "data" / "dovrakel.db", clock, random));
}

TEST_F(FailureTest, ALockHeldPastTheBusyTimeoutFailsTheWriteAfterWaiting) {
  auto holder = Connection::open(database_file(dir.path()));
  ASSERT_TRUE(holder);
  // Takes the write lock at once, without waiting for a first write. The holder is a separate
  // connection, so the database's own write has to wait for it.
  ASSERT_TRUE(holder->exec("BEGIN IMMEDIATE"));

  const auto started = std::chrono::steady_clock::now();
  auto result = database().remember_fact("blocked");
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "database is locked");
  // Slightly below the busy timeout of 5 s, to allow for timer differences. An immediate failure
  // would mean that the timeout is not in effect.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));

  EXPECT_EQ(value_of(database().memory_count()), 0) << "readers go on under the write-ahead log";
  // Releases the lock, after which the same write succeeds: the earlier failure leaves the
  // database usable.
  ASSERT_TRUE(holder->exec("ROLLBACK"));
  EXPECT_GT(value_of(database().remember_fact("blocked")), 0);
}

// A work function can end in three ways: a returned failure and a thrown exception both roll back,
// and a success commits. The insert is the same each time, so only the outcome decides whether the
// row exists.
TEST_F(FailureTest, AFailedWorkRollsBackAndPassesTheFailureOn) {
  const auto path = database_file(dir.path());
  auto result = sqlite::with_transaction(path, TransactionKind::kWrite, [](Connection& c) -> Result<int> {
    if (auto r = run_sql(c, "INSERT INTO settings (key, value) VALUES (?, ?)", "k", "v"); !r)
      return std::unexpected(r.error());
    return fail("work failed");
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "work failed");

  // The exception does not reach the caller. It becomes a failed result that carries the text of
  // what().
  auto thrown = sqlite::with_transaction(path, TransactionKind::kWrite, [](Connection& c) -> Result<int> {
    if (auto r = run_sql(c, "INSERT INTO settings (key, value) VALUES (?, ?)", "k", "v"); !r)
      return std::unexpected(r.error());
    throw std::runtime_error("thrown inside");
  });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().message, "thrown inside");
  EXPECT_EQ(value_of(database().get_setting("k")), "") << "both inserts were rolled back";

  auto committed = sqlite::with_transaction(path, TransactionKind::kWrite, [](Connection& c) {
    return run_sql(c, "INSERT INTO settings (key, value) VALUES (?, ?)", "k", "v");
  });
  EXPECT_TRUE(committed);
  EXPECT_EQ(value_of(database().get_setting("k")), "v");
}

// The text would end the statement and drop a table if it were pasted into the SQL. As a bound
// value it is stored and read back unchanged, and the last count shows that scans still exists.
TEST_F(FailureTest, ValuesAreBoundNotSpliced) {
  const std::string hostile = "x'); DROP TABLE scans; --";
  expect_ok(database().set_setting(hostile, hostile));
  EXPECT_EQ(value_of(database().get_setting(hostile)), hostile);
  EXPECT_EQ(value_of(database().forget_fact(hostile)), 0);
  EXPECT_EQ(value_of(database().scan_count()), 0);
}

TEST_F(FailureTest, AStoredRecordThatIsNotJsonIsAFailure) {
  const std::string id = value_of(database().create_scan());
  auto connection = Connection::open(database_file(dir.path()));
  ASSERT_TRUE(connection);
  // Written past Database, straight into the row. The update itself succeeds, so the bad text is
  // noticed only when get_scan_data reads the record.
  ASSERT_TRUE(run_sql(*connection, "UPDATE scans SET data_json = ? WHERE id = ?", "{not json", id));
  EXPECT_FALSE(database().get_scan_data(id));
}

}  // namespace
}  // namespace tavro::storage::testing
