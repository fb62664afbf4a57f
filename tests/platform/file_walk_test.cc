#include "platform/file_walk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "fakes/temp_dir.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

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
  const bool listable = fs::directory_iterator(tmp / "t/locked", ec) != fs::directory_iterator();
  const std::int64_t total = regular_files_size(tmp / "t");
  fs::permissions(tmp / "t/locked", fs::perms::owner_all);
  if (listable) GTEST_SKIP() << "running as root: permissions do not stop listing";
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
  EXPECT_EQ(asked, (std::set<fs::path>{tmp / "t/keep", tmp / "t/drop", tmp / "t/dropped-dir", tmp / "t/sub",
                                       tmp / "t/sub/keep2"}));
}

}  // namespace
}  // namespace tavro::platform
