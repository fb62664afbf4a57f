#include "scan/duplicates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "scan_fixture.h"

namespace tavro::scan {
namespace {

constexpr std::size_t ONE_MB = 1048576;

class Duplicates : public ScanFixture {
 protected:
  fs::path downloads() const { return home() / "Downloads"; }
  std::vector<DuplicateGroup> search(std::size_t max_files = 1500, std::int64_t min_size = 50000) {
    auto r = scanner().scan_duplicates(downloads(), max_files, min_size);
    EXPECT_TRUE(r.has_value());
    return r.value_or(std::vector<DuplicateGroup>{});
  }
};

TEST_F(Duplicates, ThreeIdenticalFilesFormOneGroup) {
  write_file(downloads() / "a.bin", ONE_MB, 'q');
  write_file(downloads() / "sub/b.bin", ONE_MB, 'q');
  write_file(downloads() / "sub/deeper/c.bin", ONE_MB, 'q');
  write_file(downloads() / "same-size-other-content.bin", ONE_MB, 'r');
  const auto groups = search();
  ASSERT_EQ(groups.size(), 1u);
  const DuplicateGroup& g = groups[0];
  EXPECT_EQ(g.count, 3);
  EXPECT_EQ(g.total_bytes, 3 * 1048576);
  EXPECT_EQ(g.saveable_bytes, 2 * 1048576);
  EXPECT_EQ(g.saveable_fmt, "2 MB");
  EXPECT_EQ(g.total_fmt, "3 MB");
  ASSERT_EQ(g.files.size(), 3u);
  // Top-down walk: the folder's own files before its subfolders' files.
  EXPECT_EQ(g.files[0].path, (downloads() / "a.bin").string());
  EXPECT_EQ(g.files[0].name, "a.bin");
  EXPECT_EQ(g.files[1].path, (downloads() / "sub/b.bin").string());
  EXPECT_EQ(g.files[2].path, (downloads() / "sub/deeper/c.bin").string());
  EXPECT_EQ(g.files[2].size, 1048576);
}

TEST_F(Duplicates, SizeFloorIsInclusive) {
  write_file(downloads() / "below1", 49999, 'b');
  write_file(downloads() / "below2", 49999, 'b');
  write_file(downloads() / "at1", 50000, 'a');
  write_file(downloads() / "at2", 50000, 'a');
  const auto groups = search();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].files[0].size, 50000);
  EXPECT_EQ(search(1500, 49999).size(), 2u);
}

TEST_F(Duplicates, GroupsOrderedBySavingThenFirstSeen) {
  // x and y save the same; x is met first (in the top folder), the big pair saves most.
  write_file(downloads() / "x1", 60000, 'x');
  write_file(downloads() / "sub/x2", 60000, 'x');
  write_file(downloads() / "sub/y1", 60000, 'y');
  write_file(downloads() / "sub/y2", 60000, 'y');
  write_file(downloads() / "sub/big1", 200000, 'g');
  write_file(downloads() / "sub/big2", 200000, 'g');
  write_file(downloads() / "sub/lonely", 200000, 'h');
  const auto groups = search();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].saveable_bytes, 200000);
  EXPECT_EQ(groups[0].count, 2);
  EXPECT_EQ(groups[1].files[0].name, "x1");
  EXPECT_EQ(groups[1].files[1].name, "x2");
  EXPECT_EQ(groups[2].files[0].name.substr(0, 1), "y");
}

TEST_F(Duplicates, SkippedFoldersAndLinksAreNotCandidates) {
  write_file(downloads() / "keep.bin", 60000, 'k');
  for (const char* skip : {".git", ".venv", ".mypy_cache", "__pycache__", "node_modules"}) {
    write_file(downloads() / skip / "copy.bin", 60000, 'k');
  }
  write_file(downloads() / "Node_Modules/copy.bin", 60000, 'k');  // names are compared exactly
  write_file(home() / "elsewhere/copy.bin", 60000, 'k');
  fs::create_symlink(home() / "elsewhere", downloads() / "folder-link");
  fs::create_symlink(downloads() / "keep.bin", downloads() / "file-link");
  const auto groups = search();
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].count, 2);
  EXPECT_EQ(groups[0].files[1].path, (downloads() / "Node_Modules/copy.bin").string());
}

TEST_F(Duplicates, CapStopsTheWalkAfterTheFolderThatReachesIt) {
  for (int i = 0; i < 3; ++i) write_file(downloads() / ("top" + std::to_string(i)), 60000, 'z');
  write_file(downloads() / "sub/more", 60000, 'z');
  const auto candidates = collect_candidates(downloads(), 2, 50000);
  EXPECT_EQ(candidates.size(), 2u);
  // With room for 3, the top folder fills it and the subfolder is never walked.
  const auto groups = search(3);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].count, 3);
  EXPECT_EQ(search(4)[0].count, 4);
}

TEST_F(Duplicates, ProgressBeforeEveryHundredthFile) {
  for (int i = 0; i < 250; ++i) write_file(downloads() / ("f" + std::to_string(i)), 50000 + i % 7, char('a' + i % 5));
  std::vector<std::pair<int, int>> calls;
  auto r = scanner().scan_duplicates(downloads(), 1500, 50000, [&](int done, int total) -> Result<> {
    calls.emplace_back(done, total);
    return {};
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 250}, {100, 250}, {200, 250}}));
  // Files agree when their size and fill agree: i % 7 and i % 5 repeat together every 35 files.
  EXPECT_EQ(r->size(), 35u);
  std::int64_t files = 0;
  for (const auto& g : *r) files += g.count;
  EXPECT_EQ(files, 250);
}

TEST_F(Duplicates, FailingCallbackCancelsAtOnce) {
  for (int i = 0; i < 450; ++i) write_file(downloads() / ("f" + std::to_string(i)), 50000, 'c');
  std::vector<int> calls;
  auto r = scanner().scan_duplicates(downloads(), 1500, 50000, [&](int done, int) -> Result<> {
    calls.push_back(done);
    if (done == 100) return fail("Scan cancelled");
    return {};
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "Scan cancelled");
  EXPECT_EQ(calls, (std::vector<int>{0, 100}));
}

TEST_F(Duplicates, ThrowingCallbackLeavesNoThreadBehind) {
  for (int i = 0; i < 150; ++i) write_file(downloads() / ("f" + std::to_string(i)), 50000, 'c');
  const auto run = [&] {
    (void)scanner().scan_duplicates(downloads(), 1500, 50000, [](int done, int) -> Result<> {
      if (done == 100) throw std::runtime_error("stop");
      return {};
    });
  };
  EXPECT_THROW(run(), std::runtime_error);
}

TEST_F(Duplicates, UnreadableFileIsLeftOut) {
  write_file(downloads() / "a", 60000, 'u');
  write_file(downloads() / "b", 60000, 'u');
  write_file(downloads() / "c", 60000, 'u');
  fs::permissions(downloads() / "b", fs::perms::none);
  if (std::ifstream(downloads() / "b").good()) GTEST_SKIP() << "running as root: permissions do not stop reading";
  const auto groups = search();
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].count, 2);
  EXPECT_NE(groups[0].files[0].name, "b");
  EXPECT_NE(groups[0].files[1].name, "b");
}

TEST_F(Duplicates, DownloadsInsideOneDriveIsNotSearched) {
  write_file(home() / "OneDrive/Downloads/a", 60000, 'o');
  write_file(home() / "OneDrive/Downloads/b", 60000, 'o');
  fs::create_symlink(home() / "OneDrive/Downloads", downloads());
  EXPECT_TRUE(search().empty());
  platform_.env.vars["OneDrive"] = (tmp_.path() / "cloud").string();
  write_file(tmp_.path() / "cloud/Downloads/a", 60000, 'o');
  write_file(tmp_.path() / "cloud/Downloads/b", 60000, 'o');
  scanner_.reset();
  auto r = scanner().scan_duplicates(tmp_.path() / "cloud/Downloads");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->empty());
}

}  // namespace
}  // namespace tavro::scan
