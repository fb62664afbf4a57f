/*
 * Checks how a plain text scan history becomes rows in the scans table. The pure parsing steps,
 * splitting the text into lines and turning one line into a scan, are tested first without a
 * database. The remaining tests write a history file, run migrate_from_txt on it and read the rows
 * back by their "migrated-NNNN" ids. They also pin when the import must hold back: after an
 * earlier import, when a completed scan exists, and for a row whose id is already taken.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "database_fixture.h"
#include "storage/legacy_history.h"

namespace tavro::storage::testing {
namespace {

class MigrationTest : public DatabaseTest {
 protected:
  // Each call replaces the whole file at the same path. Binary mode keeps "\r\n" and invalid bytes
  // exactly as given, and the temporary stream closes at the end of its statement, so the content
  // is written before the path is returned.
  std::filesystem::path write_history(const std::string& bytes) {
    const auto path = dir.path() / "logs" / "scan-history.txt";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

// The score is 100 less 20 for each issue, with a floor of 0: 3 issues give 40, and 7 would give
// -40 and become 0. Without a readable count the issues are 0 but the score is empty, so "unknown"
// differs from a perfect 100. When Issues appears more than once, the last readable number wins.
// The field separator includes its spaces, so a bare "|" leaves the whole line as the start time.
TEST(LegacyLine, FieldsIssuesAndScore) {
  const struct {
    std::string line;
    std::string start_time;
    std::string summary;
    std::int64_t issues;
    std::optional<std::int64_t> score;
  } cases[] = {
      {"2024-01-05 10:00:00 | Free=10 GB | Startup=4 | Issues=3", "2024-01-05 10:00:00",
       "Free=10 GB | Startup=4 | Issues=3", 3, 40},
      {"2024-01-05 10:00:00 | Issues=abc", "2024-01-05 10:00:00", "Issues=abc", 0, std::nullopt},
      {"2024-01-05 10:00:00 | Issues= 0 ", "2024-01-05 10:00:00", "Issues= 0 ", 0, 100},
      {"2024-01-05 10:00:00 | Issues=7", "2024-01-05 10:00:00", "Issues=7", 7, 0},
      {"2024-01-05 10:00:00 | Issues=+2", "2024-01-05 10:00:00", "Issues=+2", 2, 60},
      {"2024-01-05 10:00:00 | Issues=2 | Issues=x", "2024-01-05 10:00:00", "Issues=2 | Issues=x", 2, 60},
      {"2024-01-05 10:00:00 | Issues=1 | Issues=4", "2024-01-05 10:00:00", "Issues=1 | Issues=4", 4, 20},
      {"2024-01-05 10:00:00 | Free=1 GB", "2024-01-05 10:00:00", "Free=1 GB", 0, std::nullopt},
      {"  just one field  ", "just one field", "  just one field  ", 0, std::nullopt},
      {"2024-01-05|Issues=2", "2024-01-05|Issues=2", "2024-01-05|Issues=2", 2, 60},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // The second argument is the number that goes into the id, padded to four digits: 7 gives
    // "migrated-0007".
    const LegacyScan scan = parse_legacy_line(c.line, 7);
    EXPECT_EQ(scan.id, "migrated-0007") << "case " << i;
    EXPECT_EQ(scan.start_time, c.start_time) << "case " << i;
    EXPECT_EQ(scan.summary, c.summary) << "case " << i;
    EXPECT_EQ(scan.issues, c.issues) << "case " << i;
    EXPECT_EQ(scan.score, c.score) << "case " << i;
  }
}

TEST(LegacyLine, LinesAfterTrimmingTheWholeText) {
  // Trimming applies to the text as a whole, not to each line. So the blank lines at both ends and
  // the space before "a" go, while the space after "a" and the empty line between "c" and "d"
  // stay. "\r\n", "\r" and "\n" each end one line.
  EXPECT_EQ(legacy_lines("\n\n a \r\nb\rc\n\nd \n\n"), (std::vector<std::string>{"a ", "b", "c", "", "d"}));
  EXPECT_TRUE(legacy_lines(" \n ").empty());
}

TEST_F(MigrationTest, ImportsEveryLineAsACompletedScan) {
  const auto path = write_history(
      "2024-01-05 10:00:00 | Free=10 GB | Temp=1 GB | Dupes=0 B | Startup=4 | Issues=3\n"
      "2024-01-06 11:00:00 | Free=9 GB | Issues=abc\n");
  EXPECT_EQ(value_of(database().migrate_from_txt(path)), 2);

  const OrderedJson first = value_of(database().get_scan("migrated-0000"));
  EXPECT_EQ(first["status"], "completed");
  EXPECT_EQ(first["start_time"], "2024-01-05 10:00:00");
  // A history line holds a single time, so it serves as both start and end.
  EXPECT_EQ(first["end_time"], "2024-01-05 10:00:00");
  EXPECT_EQ(first["issues"], 3);
  EXPECT_EQ(first["score"], 40);
  EXPECT_EQ(first["summary"], "Free=10 GB | Temp=1 GB | Dupes=0 B | Startup=4 | Issues=3");
  EXPECT_TRUE(first["data_json"].is_null());

  const OrderedJson second = value_of(database().get_scan("migrated-0001"));
  EXPECT_EQ(second["issues"], 0);
  // "Issues=abc" is no number, so the score is null while the issue count falls back to 0.
  EXPECT_TRUE(second["score"].is_null());
  EXPECT_TRUE(std::filesystem::exists(path)) << "the file stays where it is";
}

TEST_F(MigrationTest, RunsOnlyOnce) {
  const auto path = write_history("2024-01-05 10:00:00 | Issues=1\n2024-01-06 10:00:00 | Issues=2\n");
  ASSERT_EQ(value_of(database().migrate_from_txt(path)), 2);
  // The file now has a third line. An import that only skipped known rows would add it and return
  // 1, so the 0 shows that the file is passed over as a whole.
  write_history("2024-01-05 10:00:00 | Issues=1\n2024-01-06 10:00:00 | Issues=2\n2024-01-07 10:00:00 | Issues=0\n");
  EXPECT_EQ(value_of(database().migrate_from_txt(path)), 0);
  EXPECT_EQ(value_of(database().scan_count()), 2);
}

TEST_F(MigrationTest, ACompletedScanMeansTheFileIsIgnored) {
  const std::string id = value_of(database().create_scan());
  // Completing the scan is what blocks the import. A scan that is merely running does not, as the
  // next test shows.
  ASSERT_TRUE(database().complete_scan(id, 100, 0, "", OrderedJson::object(), "", 1));
  const auto path = write_history("2024-01-05 10:00:00 | Issues=1\n");
  EXPECT_EQ(value_of(database().migrate_from_txt(path)), 0);
  EXPECT_EQ(value_of(database().scan_count()), 1);
}

TEST_F(MigrationTest, AnExistingRowWithAMigratedIdIsLeftAlone) {
  ASSERT_TRUE(database().create_scan("migrated-0000"));  // running, so the import still happens
  const auto path = write_history("2024-01-05 10:00:00 | Issues=1\n2024-01-06 10:00:00 | Issues=2\n");
  // The first line collides with the existing id and is left out of the count. The second keeps
  // the number of its position, so it is still "migrated-0001".
  EXPECT_EQ(value_of(database().migrate_from_txt(path)), 1);
  EXPECT_EQ(value_of(database().get_scan("migrated-0000"))["status"], "running");
  EXPECT_EQ(value_of(database().get_scan("migrated-0001"))["score"], 60);
}

// Each byte that cannot be decoded becomes one U+FFFD: \xff\xfe gives two. In \xc3\x28 only the
// lead byte is replaced, and the valid "(" after it survives. One bad line does not stop the lines
// that follow.
TEST_F(MigrationTest, InvalidUtf8StillImportsItsLines) {
  const auto path = write_history(
      "2024-01-05 10:00:00 | Free=\xff\xfe GB | Issues=1\r\n"
      "\xc3\x28 broken\r\n"
      "2024-01-07 10:00:00 | Free=\xe6\x97\xa5 | Issues=2\r\n");
  EXPECT_EQ(value_of(database().migrate_from_txt(path)), 3);
  const OrderedJson first = value_of(database().get_scan("migrated-0000"));
  EXPECT_EQ(first["summary"], "Free=\uFFFD\uFFFD GB | Issues=1");
  EXPECT_EQ(first["score"], 80);
  EXPECT_EQ(value_of(database().get_scan("migrated-0001"))["summary"], "\uFFFD( broken");
  EXPECT_EQ(value_of(database().get_scan("migrated-0002"))["summary"], "Free=\u65e5 | Issues=2");
}

// A missing file, a folder in the file's place and a file of white space all give a successful 0,
// so a start without usable history is not an error.
TEST_F(MigrationTest, MissingOrUnreadableFileImportsNothing) {
  EXPECT_EQ(value_of(database().migrate_from_txt(dir.path() / "logs" / "absent.txt")), 0);
  std::filesystem::create_directories(dir.path() / "folder.txt");
  EXPECT_EQ(value_of(database().migrate_from_txt(dir.path() / "folder.txt")), 0);
  EXPECT_EQ(value_of(database().migrate_from_txt(write_history(" \n\t\n"))), 0);
  EXPECT_EQ(value_of(database().scan_count()), 0);
}

}  // namespace
}  // namespace tavro::storage::testing
