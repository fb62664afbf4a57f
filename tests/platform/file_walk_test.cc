/*
 * Builds small folder trees in temporary folders and checks what the walk makes of them: total
 * sizes from regular_files_size, visiting order from walk_files, and the names in one folder from
 * list_folder_names. The trees mix plain files with links, locked folders, deep nesting and
 * skipped names, and the sizes are picked so that a wrong total shows which entry was wrongly
 * counted. The walk on one thread serves as the reference for the parallel one.
 */
#include "platform/file_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <system_error>

#include "fakes/temp_dir.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, because ofstream makes no folders and would fail without a
// word. The file holds exactly size bytes, so the tests can add up totals by hand.
void write_bytes(const fs::path& path, std::size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, 'w');
}

TEST(FileWalk, LinksAreNeitherCountedNorEntered) {
  fakes::TempDir tmp;
  write_bytes(tmp / "tree/a", 10);
  write_bytes(tmp / "tree/sub/b", 20);
  write_bytes(tmp / "outside/big", 5000);
  fs::create_symlink(tmp / "outside", tmp / "tree/folder-link");
  fs::create_symlink(tmp / "outside/big", tmp / "tree/sub/file-link");
  fs::create_symlink(tmp / "nowhere", tmp / "tree/dangling");
  // Only a (10) and sub/b (20) count. Following either link to the outside would add 5000, and the
  // dangling link must not end the walk.
  EXPECT_EQ(regular_files_size(tmp / "tree"), 30);
  // The folder asked about is measured even when it is reached through a link.
  fs::create_symlink(tmp / "tree", tmp / "tree-link");
  EXPECT_EQ(regular_files_size(tmp / "tree-link"), 30);
}

TEST(FileWalk, WhatIsNoFolderYieldsNothing) {
  fakes::TempDir tmp;
  write_bytes(tmp / "file", 10);
  fs::create_directories(tmp / "empty");
  EXPECT_EQ(regular_files_size(tmp / "file"), 0);
  EXPECT_EQ(regular_files_size(tmp / "missing"), 0);
  // A file, a missing path, an empty folder and an empty path all give 0, so a caller cannot tell
  // them apart by the result.
  EXPECT_EQ(regular_files_size(tmp / "empty"), 0);
  EXPECT_EQ(regular_files_size(""), 0);
}

TEST(FileWalk, UnreadableFolderAddsNothingAndTheWalkGoesOn) {
  fakes::TempDir tmp;
  write_bytes(tmp / "t/a", 10);
  write_bytes(tmp / "t/locked/inner", 1000);
  write_bytes(tmp / "t/z/after", 100);
  fs::permissions(tmp / "t/locked", fs::perms::none);
  std::error_code ec;
  // Asks the system whether the mode bits have any effect, since root may list the folder
  // regardless. The error_code overload returns the end iterator on failure instead of throwing.
  const bool listable = fs::directory_iterator(tmp / "t/locked", ec) != fs::directory_iterator();
  const std::int64_t total = regular_files_size(tmp / "t");
  // Access comes back before any check or skip can leave the test, so that the temporary folder
  // can be emptied afterwards.
  fs::permissions(tmp / "t/locked", fs::perms::owner_all);
  if (listable) GTEST_SKIP() << "running as root: permissions do not stop listing";
  // a (10) and z/after (100) count, while the 1000 bytes inside the locked folder are missing from
  // the total without an error.
  EXPECT_EQ(total, 110);
}

TEST(FileWalk, DeepTreesAreWalkedToTheBottom) {
  // Far deeper than the folders the walk keeps open at once, with files on every level and a
  // side branch below the point where it starts queueing folders.
  fakes::TempDir tmp;
  fs::path dir = tmp / "deep";
  std::int64_t expected = 0;
  for (int level = 0; level < 150; ++level) {
    write_bytes(dir / "f", static_cast<std::size_t>(level + 1));
    // Each level adds a file one byte larger than the last, so a lost level changes the sum: 1 + 2
    // + ... + 150 = 11325, and the side branch makes it 11332.
    expected += level + 1;
    if (level == 60) {
      write_bytes(dir / "side/one/two/g", 7);
      expected += 7;
    }
    dir /= "d";
  }
  EXPECT_EQ(regular_files_size(tmp / "deep"), expected);
}

TEST(FileWalk, SkippedEntriesAreLeftOutAndLinksNeverAsked) {
  fakes::TempDir tmp;
  write_bytes(tmp / "t/keep", 1);
  write_bytes(tmp / "t/drop", 10);
  write_bytes(tmp / "t/dropped-dir/inner", 100);
  write_bytes(tmp / "t/sub/keep2", 1000);
  fs::create_symlink(tmp / "t/keep", tmp / "t/link");
  std::set<fs::path> asked;
  const std::int64_t total = regular_files_size(tmp / "t", [&](const fs::path& p) {
    asked.insert(p);
    return p.filename() == "drop" || p.filename() == "dropped-dir";
  });
  EXPECT_EQ(total, 1001);
  // The predicate is asked about folders as well as files. dropped-dir/inner is absent because a
  // skipped folder is not entered, and the link is absent because links are passed over before the
  // question. The total is keep (1) plus sub/keep2 (1000).
  EXPECT_EQ(asked, (std::set<fs::path>{tmp / "t/keep", tmp / "t/drop", tmp / "t/dropped-dir", tmp / "t/sub",
                                       tmp / "t/sub/keep2"}));
}

// The parallel walk, with and without a cap, visits what the walk on one thread visits, in the
// same order, and ends after the same folder.
TEST(FileWalk, ParallelWalksVisitInTheOrderOfTheWalkOnOneThread) {
  fakes::TempDir tmp;
  // Makes 6 * 5 * 3 = 90 files of 0, 1 or 2 bytes. With t/top that gives the 91 entries expected
  // below.
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 5; ++b)
      for (int f = 0; f < 3; ++f) write_bytes(tmp / "t" / ("a" + std::to_string(a)) / ("b" + std::to_string(b)) / ("f" + std::to_string(f)), static_cast<std::size_t>(f));
  write_bytes(tmp / "t/top", 5);
  write_bytes(tmp / "t/node_modules/hidden", 5);
  fs::create_symlink(tmp / "t/a0", tmp / "t/link");
  for (const std::size_t cap : {SIZE_MAX, std::size_t{1}, std::size_t{7}, std::size_t{40}}) {
    std::vector<std::vector<std::string>> walks;
    for (const bool parallel : {false, true}) {
      FileWalkOptions options;
      options.skip_folder = [](std::string_view name) { return name == "node_modules"; };
      options.parallel = parallel;
      options.enough_files = cap;
      // Files below this size do not count towards enough_files. The visitor applies the same
      // limit of 1 byte, so the empty f0 files are seen but not counted, and both sides agree on
      // when the cap is reached.
      options.counted_size = 1;
      std::vector<std::string> seen;
      std::size_t counted = 0;
      walk_files(tmp / "t", options, [&](const fs::path& dir, const std::vector<ListedFile>& files) {
        for (const ListedFile& f : files) {
          seen.push_back((dir / f.name).string() + ":" + std::to_string(f.size));
          counted += f.size >= 1 ? 1 : 0;
        }
        // Returning false ends the walk. There are 61 counted files (two in each of 30 folders,
        // plus top), so the caps 1, 7 and 40 all stop it early and SIZE_MAX does not.
        return counted < cap;
      });
      walks.push_back(seen);
    }
    EXPECT_EQ(walks[0], walks[1]) << "cap " << cap;
    if (cap == SIZE_MAX) {
      EXPECT_EQ(walks[0].size(), 91u);  // links and skipped folders left out
    }
  }
}

TEST(FileWalk, FolderNamesLeaveLinksAndOtherKindsOut) {
  fakes::TempDir tmp;
  write_bytes(tmp / "tree/file.txt", 3);
  write_bytes(tmp / "tree/sub/inner", 3);
  fs::create_symlink(tmp / "tree/sub", tmp / "tree/folder-link");
  fs::create_symlink(tmp / "tree/file.txt", tmp / "tree/file-link");
  fs::create_symlink(tmp / "nowhere", tmp / "tree/dangling");
  fs::create_symlink(tmp / "tree", tmp / "tree-link");
  // The system lists a folder in no fixed order, so names are sorted before they are compared.
  const auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };

  FolderNames names;
  ASSERT_TRUE(list_folder_names(tmp / "tree", false, names));
  EXPECT_EQ(sorted(names.folders), (std::vector<std::string>{"sub"}));
  EXPECT_EQ(sorted(names.files), (std::vector<std::string>{"file.txt"}));

  // A link is listed only when following it was asked for (a walk's own root may be one).
  FolderNames through;
  EXPECT_FALSE(list_folder_names(tmp / "tree-link", false, through));
  ASSERT_TRUE(list_folder_names(tmp / "tree-link", true, through));
  // The same object went through the refused call before, so this also shows that nothing from
  // that call is left in the result.
  EXPECT_EQ(sorted(through.files), (std::vector<std::string>{"file.txt"}));
  FolderNames none;
  EXPECT_FALSE(list_folder_names(tmp / "tree/file.txt", true, none));
  EXPECT_FALSE(list_folder_names(tmp / "missing", true, none));
}

}  // namespace
}  // namespace tavro::platform
