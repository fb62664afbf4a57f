/*
 * Follows a scan record through its life: created as running, then completed or failed, then read,
 * listed and deleted. The tests drive the database calls directly and compare the stored columns
 * with times from the fake clock, which is moved between the start and the end of a scan. Small
 * helpers reduce rows to their ids or column names so that order can be compared exactly. Updates
 * and reads of an unknown id count as success, and the tests tell that apart from real errors such
 * as a duplicate id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "database_fixture.h"

namespace tavro::storage::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Upper-case hex digits are refused.
bool is_hex12(const std::string& id) {
  return id.size() == 12 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "YYYY-MM-DD HH:MM:SS"
bool is_datetime_text(const std::string& text) {
  // In the shape, "d" stands for any digit and every other character must match itself. The check
  // covers the form alone: a month of 99 would pass.
  const std::string shape = "dddd-dd-dd dd:dd:dd";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != shape[i]) return false;
  }
  return true;
}

// The result is in column order because OrderedJson keeps the order of insertion, so comparing
// these lists also pins the order of the columns.
std::vector<std::string> keys_of(const OrderedJson& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

std::vector<std::string> ids_of(const OrderedJson& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row["id"].get<std::string>());
  return ids;
}

class ScansTest : public DatabaseTest {};

TEST_F(ScansTest, CreateRecordsARunningScanWithAFreshId) {
  const std::string id = value_of(database().create_scan());
  EXPECT_TRUE(is_hex12(id)) << id;
  // A second scan, created without moving the clock, must still get a different id.
  EXPECT_NE(value_of(database().create_scan()), id);

  const OrderedJson row = value_of(database().get_scan(id));
  // A single scan is read with all of its columns, including data_json and created_at, which the
  // list of scans leaves out.
  EXPECT_EQ(keys_of(row), (std::vector<std::string>{"id", "start_time", "end_time", "duration_ms", "status", "score",
                                                    "issues", "summary", "data_json", "report_path", "created_at"}));
  EXPECT_EQ(row["start_time"], "2026-03-14 09:26:53");
  EXPECT_EQ(row["status"], "running");
  EXPECT_EQ(row["issues"], 0);
  EXPECT_TRUE(row["end_time"].is_null());
  EXPECT_TRUE(row["score"].is_null());
  EXPECT_TRUE(is_datetime_text(row["created_at"].get<std::string>())) << row["created_at"];
}

TEST_F(ScansTest, CreateWithAGivenIdUsesItAndRefusesADuplicate) {
  EXPECT_EQ(value_of(database().create_scan("scan-one")), "scan-one");
  // A taken id is an error, and the count below shows that no second row was written.
  EXPECT_FALSE(database().create_scan("scan-one"));
  EXPECT_EQ(value_of(database().scan_count()), 1);
}

TEST_F(ScansTest, CompleteStoresTheRecordAndItsDetails) {
  const std::string id = value_of(database().create_scan());
  // 4.2 seconds after 09:26:53 is 09:26:57.2, and the stored text drops the fraction.
  clock.advance(4200ms);
  // The keys are deliberately out of alphabetical order, so storage that sorted them would be
  // noticed in the last check.
  const OrderedJson record = OrderedJson::parse(R"({"zeta": 1, "alpha": "日本語", "score": 60})");
  expect_ok(database().complete_scan(id, 60, 2, "Free=10 GB | Issues=2", record, "/r/report.html", 4200));

  const OrderedJson row = value_of(database().get_scan(id));
  EXPECT_EQ(row["status"], "completed");
  EXPECT_EQ(row["end_time"], "2026-03-14 09:26:57");
  EXPECT_EQ(row["duration_ms"], 4200);
  EXPECT_EQ(row["score"], 60);
  EXPECT_EQ(row["issues"], 2);
  EXPECT_EQ(row["summary"], "Free=10 GB | Issues=2");
  EXPECT_EQ(row["report_path"], "/r/report.html");
  EXPECT_NE(row["data_json"].get<std::string>().find("日本語"), std::string::npos) << "non-ASCII kept as is";

  const OrderedJson data = value_of(database().get_scan_data(id));
  EXPECT_EQ(data, record);
  EXPECT_EQ(keys_of(data), (std::vector<std::string>{"zeta", "alpha", "score"}));
}

TEST_F(ScansTest, FailKeepsTheOtherColumns) {
  const std::string id = value_of(database().create_scan());
  clock.advance(1s);
  // The failure message is stored in the summary column. The duration and the score stay null,
  // since this call supplies neither.
  expect_ok(database().fail_scan(id, "disk vanished"));
  const OrderedJson row = value_of(database().get_scan(id));
  EXPECT_EQ(row["status"], "failed");
  EXPECT_EQ(row["summary"], "disk vanished");
  EXPECT_EQ(row["end_time"], "2026-03-14 09:26:54");
  EXPECT_EQ(row["start_time"], "2026-03-14 09:26:53");
  EXPECT_TRUE(row["duration_ms"].is_null());
  EXPECT_TRUE(row["score"].is_null());
  EXPECT_TRUE(value_of(database().get_scan_data(id)).is_null()) << "a failed scan has no record";
}

TEST_F(ScansTest, MissingRowsAreNoError) {
  // Completing or failing an unknown id succeeds without inserting a row, which the count of 0
  // confirms. A caller can't learn from the result whether the scan existed.
  expect_ok(database().complete_scan("nope", 100, 0, "", OrderedJson::object(), "", 1));
  expect_ok(database().fail_scan("nope", "x"));
  EXPECT_EQ(value_of(database().scan_count()), 0);
  EXPECT_TRUE(value_of(database().get_scan("nope")).is_null());
  EXPECT_TRUE(value_of(database().get_scan_data("nope")).is_null());
  EXPECT_FALSE(value_of(database().delete_scan("nope")));
}

TEST_F(ScansTest, GetScanDataIsNullForARunningScanOrAnEmptyRecordText) {
  const std::string running = value_of(database().create_scan());
  EXPECT_TRUE(value_of(database().get_scan_data(running)).is_null());
  const std::string completed = value_of(database().create_scan());
  expect_ok(database().complete_scan(completed, 100, 0, "", Json::object(), "", 1));
  // An empty record comes back as an empty object, distinct from the null of a scan that has no
  // record yet.
  EXPECT_EQ(value_of(database().get_scan_data(completed)), OrderedJson::object());
}

TEST_F(ScansTest, DeleteRemovesOneRowOnce) {
  const std::string keep = value_of(database().create_scan());
  const std::string gone = value_of(database().create_scan());
  EXPECT_TRUE(value_of(database().delete_scan(gone)));
  // The flag tells whether a row was really removed, so a second delete of the same id is false
  // but not an error.
  EXPECT_FALSE(value_of(database().delete_scan(gone)));
  EXPECT_EQ(value_of(database().scan_count()), 1);
  EXPECT_FALSE(value_of(database().get_scan(keep)).is_null());
}

// The order of creation differs from the order in time, so a list that merely followed insertion
// would fail the tests below.
class ListScansTest : public ScansTest {
 protected:
  // Five scans a day apart, created out of time order: s1 (oldest) … s5 (newest).
  void SetUp() override {
    ScansTest::SetUp();
    const struct {
      const char* id;
      int day;
      const char* status;
    } scans[] = {{"s3", 3, "completed"},
                 {"s1", 1, "completed"},
                 {"s5", 5, "completed"},
                 {"s2", 2, "failed"},
                 {"s4", 4, "running"}};
    for (const auto& scan : scans) {
      // The clock has to be set before create_scan, which takes the start time from it.
      set_time(sys_days{2026y / 1 / scan.day}, 10h);
      ASSERT_TRUE(database().create_scan(scan.id));
      // Converting to std::string compares the text; comparing two const char pointers would
      // compare addresses. A "running" entry matches neither branch and stays as created.
      if (std::string(scan.status) == "completed") {
        ASSERT_TRUE(database().complete_scan(scan.id, 80, 1, "sum", OrderedJson{{"big", "record"}}, "/r", 10));
      }
      if (std::string(scan.status) == "failed") {
        ASSERT_TRUE(database().fail_scan(scan.id, "boom"));
      }
    }
  }
};

TEST_F(ListScansTest, NewestFirstWithTheListedColumnsOnly) {
  const OrderedJson rows = value_of(database().list_scans());
  EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"s5", "s4", "s3", "s2", "s1"}));
  // The stored record can be large, so it matters that data_json is absent from list rows.
  // created_at is left out too.
  EXPECT_EQ(keys_of(rows[0]), (std::vector<std::string>{"id", "start_time", "end_time", "duration_ms", "status",
                                                        "score", "issues", "summary", "report_path"}));
}

// An empty status means no filter, just like no status at all. The offset counts rows after
// filtering: the completed scans are s5, s3, s1, so skipping one and taking two gives s3 and s1.
// An offset past the end and a limit of 0 both give an empty list.
TEST_F(ListScansTest, FiltersLimitsAndOffsets) {
  const struct {
    std::int64_t limit;
    std::int64_t offset;
    std::optional<std::string> status;
    std::vector<std::string> ids;
  } cases[] = {
      {50, 0, "completed", {"s5", "s3", "s1"}},
      {50, 0, "failed", {"s2"}},
      {50, 0, "", {"s5", "s4", "s3", "s2", "s1"}},
      {2, 0, std::nullopt, {"s5", "s4"}},
      {2, 2, std::nullopt, {"s3", "s2"}},
      {2, 1, "completed", {"s3", "s1"}},
      {50, 9, std::nullopt, {}},
      {0, 0, std::nullopt, {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(ids_of(value_of(database().list_scans(c.limit, c.offset, c.status))), c.ids) << "case " << i;
  }
}

TEST_F(ScansTest, DeleteOldScansUsesTheDatabaseClockAndTheRetention) {
  set_time(sys_days{2001y / 1 / 1});
  ASSERT_TRUE(database().create_scan("ancient"));
  // A day old by any time zone, so well within a retention of 90 days.
  clock.wall = system_clock::now() - 24h;
  ASSERT_TRUE(database().create_scan("recent"));

  // "ancient" starts in 2001, far beyond 90 days, and "recent" is one day old, so exactly one row
  // goes. Repeating the call finds nothing more to delete.
  EXPECT_EQ(value_of(database().delete_old_scans(90)), 1);
  EXPECT_TRUE(value_of(database().get_scan("ancient")).is_null());
  EXPECT_FALSE(value_of(database().get_scan("recent")).is_null());
  EXPECT_EQ(value_of(database().delete_old_scans(90)), 0);
  EXPECT_EQ(value_of(database().delete_old_scans(0)), 1) << "a retention of 0 days keeps nothing from before now";
}

}  // namespace
}  // namespace tavro::storage::testing
