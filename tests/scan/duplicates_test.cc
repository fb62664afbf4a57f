#include "scan/duplicates.h"
#include "scan/file_digest.h"

#include <gtest/gtest.h>

#include <atomic>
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

namespace tavro::scan {
namespace {

// Writes `size` bytes of `fill`, then the given bytes over it at their offsets.
void write_patched(const fs::path& path, std::size_t size, char fill, const std::vector<std::pair<std::size_t, char>>& patches) {
  std::string bytes(size, fill);
  for (const auto& [at, c] : patches) bytes[at] = c;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(DuplicateHeads, SameSizeFilesAreGroupedOnlyWhenEqualThroughout) {
  // Around the 4096 bytes compared first, and files that end within them.
  const struct {
    std::size_t size;
    std::vector<std::pair<std::size_t, char>> second;  // where the second file differs
    bool grouped;
  } cases[] = {
      {60000, {}, true},
      {60000, {{0, 'y'}}, false},
      {60000, {{4095, 'y'}}, false},
      {60000, {{4096, 'y'}}, false},
      {60000, {{59999, 'y'}}, false},
      {4096, {}, true},
      {4096, {{4095, 'y'}}, false},
      {4097, {{4096, 'y'}}, false},
      {4097, {}, true},
      {100, {}, true},
      {100, {{50, 'y'}}, false},
      // Big enough to be compared in ranges by several threads: a difference in any range counts.
      {3 << 20, {}, true},
      {3 << 20, {{(1 << 20) + 4096, 'y'}}, false},
      {3 << 20, {{(2 << 20) + 5, 'y'}}, false},
      {3 << 20, {{(3 << 20) - 1, 'y'}}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    fakes::TempDir tmp;
    write_patched(tmp / "a", cases[i].size, 'x', {});
    write_patched(tmp / "b", cases[i].size, 'x', cases[i].second);
    const auto size = static_cast<std::int64_t>(cases[i].size);
    const auto groups = group_duplicates({{tmp / "a", size}, {tmp / "b", size}}, {});
    ASSERT_TRUE(groups.has_value()) << "case " << i;
    EXPECT_EQ(groups->size(), cases[i].grouped ? 1u : 0u) << "case " << i;
  }
}

TEST(DuplicateHeads, TwinsFarApartAcrossProgressWindowsAreFound) {
  // The first of the pair is read for its head long before its twin comes up.
  fakes::TempDir tmp;
  std::vector<Candidate> candidates;
  for (int i = 0; i < 250; ++i) {
    const fs::path p = tmp / ("f" + std::to_string(i));
    const bool twin = i == 3 || i == 230;
    const std::size_t size = twin ? 70000 : 60000 + static_cast<std::size_t>(i);
    write_patched(p, size, twin ? 't' : 'o', {});
    candidates.push_back({p, static_cast<std::int64_t>(size)});
  }
  std::vector<int> calls;
  const auto groups = group_duplicates(candidates, [&](int done, int) -> Result<> {
    calls.push_back(done);
    return {};
  });
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 1u);
  EXPECT_EQ((*groups)[0].files[0].name, "f3");
  EXPECT_EQ((*groups)[0].files[1].name, "f230");
  EXPECT_EQ(calls, (std::vector<int>{0, 100, 200}));
}

TEST(DuplicateHeads, NoFileAtOrPastTheFigureIsReadBeforeTheCall) {
  // Candidate 150 only becomes a copy of candidate 0 while the call for 100 runs: had it been
  // read earlier, it would not be found.
  fakes::TempDir tmp;
  std::vector<Candidate> candidates;
  for (int i = 0; i < 200; ++i) {
    const fs::path p = tmp / ("f" + std::to_string(i));
    const std::size_t size = (i == 0 || i == 150) ? 80000 : 60000 + static_cast<std::size_t>(i);
    write_patched(p, size, i == 150 ? 'b' : 'a', {});
    candidates.push_back({p, static_cast<std::int64_t>(size)});
  }
  const auto groups = group_duplicates(candidates, [&](int done, int) -> Result<> {
    if (done == 100) write_patched(tmp / "f150", 80000, 'a', {});
    return {};
  });
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 1u);
  EXPECT_EQ((*groups)[0].files[1].name, "f150");
}

// Equal keys only make files worth comparing: with a key that every file shares, files are
// still grouped by their bytes alone, parts in the order of their first file, across windows.
TEST(DuplicateHeads, FilesWithCollidingKeysAreGroupedByTheirBytes) {
  fakes::TempDir tmp;
  const std::size_t size = 60000;
  // One size throughout; contents a, b, a, c, b, with the last copy of b past the first
  // progress window, and h1 and h2 with a's last byte but another head.
  const std::vector<std::pair<std::string, char>> files = {{"a1", 'a'}, {"h1", 'a'}, {"b1", 'b'}, {"a2", 'a'}, {"h2", 'a'}, {"c1", 'c'}};
  std::vector<Candidate> candidates;
  for (const auto& [name, fill] : files) {
    write_patched(tmp / name, size, name[0] == 'h' ? 'h' : 'x', {{size - 1, fill}});
    candidates.push_back({tmp / name, static_cast<std::int64_t>(size)});
  }
  for (int i = 0; i < 100; ++i) {
    const fs::path other = tmp / ("o" + std::to_string(i));
    write_patched(other, 50000 + static_cast<std::size_t>(i), 'o', {});
    candidates.push_back({other, 50000 + i});
  }
  write_patched(tmp / "b2", size, 'x', {{size - 1, 'b'}});
  candidates.push_back({tmp / "b2", static_cast<std::int64_t>(size)});

  std::atomic<int> keyed = 0;  // the key is taken by several threads at once
  const ContentKey same_key = [&](const fs::path&, std::string_view, bool) -> std::optional<std::string> {
    ++keyed;
    return std::string("one key");
  };
  const auto groups = group_duplicates_keyed(candidates, [](int, int) -> Result<> { return {}; }, same_key);
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 3u);
  const auto names = [&](std::size_t g) {
    std::vector<std::string> out;
    for (const auto& f : (*groups)[g].files) out.push_back(f.name);
    return out;
  };
  EXPECT_EQ(names(0), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(names(1), (std::vector<std::string>{"h1", "h2"}));
  EXPECT_EQ(names(2), (std::vector<std::string>{"b1", "b2"}));
  // Only the files that share a size and a head with two others, and are not found equal to
  // the first of them in the pass that compares them: a1 and b1 (the first files of the two
  // parts), c1 and the late b2. a2 joins a1 in that pass, and the pair h1, h2 is compared
  // without keys.
  EXPECT_EQ(keyed, 4);
}

TEST(SameContent, ComparesFromTheOffsetToTheEndAndTellsWhichFileFailed) {
  fakes::TempDir tmp;
  const std::size_t big = 600000;  // more than two reading pieces
  write_patched(tmp / "a", big, 'x', {});
  write_patched(tmp / "same", big, 'x', {});
  write_patched(tmp / "last", big, 'x', {{big - 1, 'y'}});
  write_patched(tmp / "early", big, 'x', {{10, 'y'}});
  write_patched(tmp / "longer", big + 1, 'x', {});
  EXPECT_EQ(same_content(tmp / "a", tmp / "same", 0), Sameness::same);
  EXPECT_EQ(same_content(tmp / "a", tmp / "last", 4096), Sameness::different);
  EXPECT_EQ(same_content(tmp / "a", tmp / "early", 4096), Sameness::same);  // the skipped bytes are taken as equal
  EXPECT_EQ(same_content(tmp / "a", tmp / "early", 0), Sameness::different);
  EXPECT_EQ(same_content(tmp / "a", tmp / "longer", 0), Sameness::different);  // grew since it was listed
  EXPECT_EQ(same_content(tmp / "gone", tmp / "a", 0), Sameness::first_unreadable);
  EXPECT_EQ(same_content(tmp / "a", tmp / "gone", 0), Sameness::second_unreadable);
  // A range: only its bytes count, and a file that ends within it is different.
  EXPECT_EQ(same_content(tmp / "a", tmp / "last", 4096, big - 4097), Sameness::same);
  EXPECT_EQ(same_content(tmp / "a", tmp / "last", 4096, big - 4096), Sameness::different);
  EXPECT_EQ(same_content(tmp / "a", tmp / "same", big - 10, 20), Sameness::different);

  // Several files against one first file at once: a verdict each, in their order.
  const fs::path same = tmp / "same", last = tmp / "last", early = tmp / "early", longer = tmp / "longer",
                 gone = tmp / "gone";
  const std::vector<const fs::path*> others = {&last, &same, &gone, &early, &longer, &same};
  EXPECT_EQ(same_content_as(tmp / "a", others, 0),
            (std::vector<Sameness>{Sameness::different, Sameness::same, Sameness::second_unreadable,
                                   Sameness::different, Sameness::different, Sameness::same}));
  EXPECT_EQ(same_content_as(tmp / "a", others, 4096, big - 4097),
            (std::vector<Sameness>{Sameness::same, Sameness::same, Sameness::second_unreadable, Sameness::same,
                                   Sameness::same, Sameness::same}));
  EXPECT_EQ(same_content_as(gone, others, 0), std::vector<Sameness>(others.size(), Sameness::first_unreadable));
}

TEST(DuplicateHeads, ManyFilesOfOneSizeAndHeadAreSplitByTheirBytes) {
  // 40 files sharing a size and a head: copies of one content, and among them, early and late,
  // two copies of another and one file of its own, each differing only in its last byte.
  fakes::TempDir tmp;
  const std::size_t size = 300000;
  std::vector<Candidate> candidates;
  std::vector<std::string> a_names;
  for (int i = 0; i < 40; ++i) {
    const char last = i == 3 || i == 31 ? 'b' : i == 17 ? 'c' : 'a';
    const std::string name = "f" + std::to_string(i);
    write_patched(tmp / name, size, 'x', {{size - 1, last}});
    candidates.push_back({tmp / name, static_cast<std::int64_t>(size)});
    if (last == 'a') a_names.push_back(name);
  }
  const auto groups = group_duplicates(candidates, {});
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 2u);
  std::vector<std::string> names;
  for (const auto& f : (*groups)[0].files) names.push_back(f.name);
  EXPECT_EQ(names, a_names);
  ASSERT_EQ((*groups)[1].files.size(), 2u);
  EXPECT_EQ((*groups)[1].files[0].name, "f3");
  EXPECT_EQ((*groups)[1].files[1].name, "f31");
}

}  // namespace
}  // namespace tavro::scan
