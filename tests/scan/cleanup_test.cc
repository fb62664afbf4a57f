/*
 * Runs temp cleanup on real files under the fixture's home folder and checks both the reported
 * outcome and what is left on disk. Each path yields one result with a status, the bytes freed
 * and, for some outcomes, a reason. The cases cover protected paths, links, folders that can be
 * emptied only in part, and a shared temp folder where just some entries may go. Several depend on
 * permissions or ownership, so they look at what the system really refuses and skip or adapt when
 * run as root.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "scan/scan_json.h"
#include "scan_fixture.h"

namespace tavro::scan {
namespace {

class Cleanup : public ScanFixture {
 protected:
  // Cleans one path and returns its result. An empty list is recorded as a failure and gives a
  // default result, so the index is not read out of range.
  DeletionResult clean(const fs::path& p) {
    const auto results = scanner().cleanup_temp_files({p});
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? DeletionResult{} : results[0];
  }
};

TEST_F(Cleanup, EachPathGetsItsOutcomeInOrder) {
  write_file(home() / "cache/file.bin", 1234);
  write_file(home() / "cache/dir/a", 1000);
  write_file(home() / "cache/dir/sub/b", 24);
  fs::create_directories(home() / "OneDrive/cache");
  const auto results = scanner().cleanup_temp_files({home() / "OneDrive/cache", "/usr/share", home() / "gone",
                                                     home() / "cache/file.bin", home() / "cache/dir"});
  ASSERT_EQ(results.size(), 5u);
  // Comparing the whole JSON text also pins the order of the fields and a freed figure of 0 for a
  // skipped path.
  EXPECT_EQ(to_json(results[0]).dump(),
            R"({"path":")" + (home() / "OneDrive/cache").string() + R"(","status":"skipped","freed":0,"error":"Protected path"})");
  EXPECT_EQ(results[1].status, "skipped");
  EXPECT_EQ(results[1].error, "Protected path");
  EXPECT_EQ(results[2].status, "missing");
  EXPECT_EQ(results[2].error, "File or directory no longer exists");
  EXPECT_EQ(results[3].status, "deleted");
  EXPECT_EQ(results[3].freed, 1234);
  EXPECT_EQ(results[3].error, "");
  EXPECT_EQ(results[4].status, "deleted");
  // A folder counts the files at every depth: 1000 for a plus 24 for sub/b.
  EXPECT_EQ(results[4].freed, 1024);
  EXPECT_FALSE(fs::exists(home() / "cache/dir"));
  EXPECT_TRUE(fs::exists(home() / "OneDrive/cache"));
}

TEST_F(Cleanup, LinksInsideAreRemovedNotFollowed) {
  write_file(home() / "keep/precious.txt", 500);
  write_file(home() / "cache/dir/a", 10);
  fs::create_symlink(home() / "keep", home() / "cache/dir/folder-link");
  fs::create_symlink(home() / "keep/precious.txt", home() / "cache/dir/file-link");
  fs::create_symlink("/usr", home() / "cache/dir/usr-link");
  const DeletionResult r = clean(home() / "cache/dir");
  EXPECT_EQ(r.status, "deleted");
  // Only the 10 bytes of a count; the 500 behind the links are neither freed nor reported.
  EXPECT_EQ(r.freed, 10);
  EXPECT_TRUE(fs::exists(home() / "keep/precious.txt"));
  // A link given as the path itself: the link goes, never its target.
  fs::create_symlink(home() / "keep", home() / "link-to-keep");
  EXPECT_EQ(clean(home() / "link-to-keep").status, "deleted");
  EXPECT_TRUE(fs::exists(home() / "keep/precious.txt"));
  // A link into a protected root is judged by where it leads.
  fs::create_symlink("/usr/share", home() / "link-to-usr");
  // The link lies in the home folder like the one before, yet it is refused because its target is
  // under /usr.
  EXPECT_EQ(clean(home() / "link-to-usr").error, "Protected path");
}

TEST_F(Cleanup, FolderWithAnUndeletableFileIsPartial) {
  write_file(home() / "cache/dir/loose", 3000);
  write_file(home() / "cache/dir/stuck/held", 700);
  const fs::path held = home() / "cache/dir/stuck/held";
  bool immutable = false;
  // Removing an entry needs write permission on its folder, so taking that from stuck protects
  // held while loose can still go.
  fs::permissions(home() / "cache/dir/stuck", fs::perms::owner_read | fs::perms::owner_exec);
  if (!removal_refused(home() / "cache/dir/stuck")) {
    // Root ignores permissions; an immutable file cannot be removed even by root.
    fs::permissions(home() / "cache/dir/stuck", fs::perms::owner_all);
    const std::string cmd = "chattr +i '" + held.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "cannot make a file undeletable here (root, no chattr)";
    immutable = true;
  }
  const DeletionResult r = clean(home() / "cache/dir");
  // Undone before the checks, because an immutable file or a folder without write permission would
  // also resist the removal of the test's own files.
  if (immutable) std::system(("chattr -i '" + held.string() + "'").c_str());
  fs::permissions(home() / "cache/dir/stuck", fs::perms::owner_all);
  EXPECT_EQ(r.status, "partial");
  // Just the 3000 bytes of loose; the 700 of held are still on disk and do not count.
  EXPECT_EQ(r.freed, 3000);
  EXPECT_EQ(r.error, "");
  EXPECT_FALSE(fs::exists(home() / "cache/dir/loose"));
  EXPECT_TRUE(fs::exists(held));
}

TEST_F(Cleanup, SharedTempFolderLosesOnlyTheUsersOldEntries) {
  write_file(home() / "tmp/mine/a", 100);
  write_file(home() / "tmp/mine.log", 20);
  write_file(home() / "tmp/theirs.dat", 999);
  write_file(home() / "tmp/theirs-dir/x", 50);
  write_file(home() / "tmp/fresh.part", 30);
  write_file(home() / "tmp/.X0-lock", 11);
  write_file(home() / "tmp/systemd-private-abc/tmp/f", 12);
  make_fresh(home() / "tmp/fresh.part");
  if (!give_away(home() / "tmp/theirs.dat") || !give_away(home() / "tmp/theirs-dir"))
    GTEST_SKIP() << "needs root to give files to another user";
  // Comes after every entry is written and before the survey, so that mine and mine.log count as
  // old in both the survey and the cleanup.
  age_everything(platform_);
  const std::int64_t surveyed = scanner().scan_temp().at(0).size;
  // 100 for mine/a plus 20 for mine.log. The other users' entries, the fresh file, the X lock and
  // the systemd folder add nothing.
  EXPECT_EQ(surveyed, 120);
  const DeletionResult r = clean(home() / "tmp");
  EXPECT_EQ(r.status, "deleted");
  EXPECT_EQ(r.freed, surveyed);  // the survey's figure is what cleanup frees
  // Unlike cache/dir in the first test, the shared folder itself stays although the status is
  // "deleted".
  EXPECT_TRUE(fs::exists(home() / "tmp"));
  for (const char* kept : {"theirs.dat", "theirs-dir/x", "fresh.part", ".X0-lock", "systemd-private-abc/tmp/f"})
    EXPECT_TRUE(fs::exists(home() / "tmp" / kept)) << kept;
  EXPECT_FALSE(fs::exists(home() / "tmp/mine"));
  EXPECT_FALSE(fs::exists(home() / "tmp/mine.log"));
  // Given one by one they are kept too, with the reason.
  for (const char* kept : {"theirs.dat", "fresh.part"}) {
    const DeletionResult one = clean(home() / "tmp" / kept);
    EXPECT_EQ(one.status, "skipped") << kept;
    EXPECT_EQ(one.error, "Kept: changed in the last 24 hours, in use, or not yours") << kept;
  }
}

TEST_F(Cleanup, FailedAndOtherEntries) {
  fs::create_directories(home() / "ro");
  write_file(home() / "ro/file", 10);
  fs::permissions(home() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  // Root can remove the file despite the permissions, so this half is passed over then, while the
  // pipe is still tested.
  if (removal_refused(home() / "ro")) {
    const DeletionResult r = clean(home() / "ro/file");
    EXPECT_EQ(r.status, "failed");
    EXPECT_EQ(r.error, "Permission denied");
  }
  fs::permissions(home() / "ro", fs::perms::owner_all);
  // A named pipe is neither file nor folder: left alone without an error.
  const std::string fifo = (home() / "pipe").string();
  if (std::system(("mkfifo '" + fifo + "'").c_str()) != 0) GTEST_SKIP() << "mkfifo unavailable";
  const DeletionResult pipe = clean(fifo);
  EXPECT_EQ(pipe.status, "skipped");
  // The empty error sets this skip apart from those of protected or kept paths, which give a
  // reason.
  EXPECT_EQ(pipe.error, "");
  EXPECT_TRUE(fs::exists(fifo));
}

}  // namespace
}  // namespace tavro::scan
