/*
 * Checks how byte counts become text and how folder sizes are added up, the latter on real files
 * in a temporary folder.
 */
#include "scan/size.h"

#include <gtest/gtest.h>

#include "fakes/fake_file_ownership.h"
#include "scan_fixture.h"

namespace tavro::scan {
namespace {

// The unit is chosen before rounding, so 1048575 bytes, one short of 1 MB, print as 1024 KB. Only
// GB shows a decimal.
TEST(FmtSize, UnitBoundariesAndRounding) {
  const struct {
    std::int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1536, "2 KB"},     // 1.5 ties to even
      {2560, "2 KB"},     // 2.5 ties to even
      {1048575, "1024 KB"},
      {1048576, "1 MB"},
      {524288000, "500 MB"},
      {1073741823, "1024 MB"},
      {1073741824, "1.0 GB"},
      {1181116006, "1.1 GB"},
      {5368709120, "5.0 GB"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(fmt_size(cases[i].bytes), cases[i].text) << "case " << i;
  }
}

// The sum is 100 + 250. Following either link would add the 10000 bytes outside, and a missing
// folder gives 0, not an error.
TEST(DirSize, CountsRegularFilesOnlyAndNeverFollowsLinks) {
  fakes::TempDir tmp;
  write_file(tmp / "tree/a.bin", 100);
  write_file(tmp / "tree/sub/deeper/b.bin", 250);
  write_file(tmp / "outside/big.bin", 10000);
  fs::create_symlink(tmp / "outside", tmp / "tree/link-to-folder");
  fs::create_symlink(tmp / "outside/big.bin", tmp / "tree/link-to-file");
  EXPECT_EQ(dir_size(tmp / "tree"), 350);
  EXPECT_EQ(dir_size(tmp / "no-such-folder"), 0);
  EXPECT_EQ(dir_size(tmp / "tree/a.bin"), 0);  // a file is no folder to walk
}

TEST(DirSize, OwnedWalkSkipsOtherUsersEntries) {
  fakes::TempDir tmp;
  write_file(tmp / "t/mine.bin", 100);
  write_file(tmp / "t/theirs.bin", 1000);
  write_file(tmp / "t/their-dir/inner.bin", 1000);
  fakes::FakeFileOwnership ownership;
  // Only the folder itself is marked foreign, not inner.bin, so the expected 100 also shows that a
  // foreign folder is not entered.
  ownership.foreign = {tmp / "t/theirs.bin", tmp / "t/their-dir"};
  EXPECT_EQ(owned_dir_size(tmp / "t", ownership), 100);
}

}  // namespace
}  // namespace tavro::scan
