/*
 * Runs cleanup on real folder trees and checks what is removed, what stays and how many bytes are
 * reported as freed. Most tests build a tree under home, pass one path through clean() and then
 * look at the disk as well as at the result. Files under outside() serve as witnesses: links lead
 * to them from within the trees, so a wrong step would change or remove them. Sockets, locks and
 * mounts are real, and their descriptors must stay open until cleanup has run.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/tree_removal.h"
#include "scan_fixture.h"

namespace tavro::scan {
namespace {

class TreeRemovalTest : public ScanFixture {
 protected:
  // The hook is set through a free function and captures locals of the test by reference, so it
  // has to be cleared before another test removes a tree.
  ~TreeRemovalTest() override { platform::set_tree_hook_for_testing({}); }

  // One path goes in, so at(0) is the result for that path.
  DeletionResult clean(const fs::path& p) { return scanner().cleanup_temp_files({p}).at(0); }

  // Files outside the tree that nothing may touch.
  void make_outside(int count) {
    for (int i = 0; i < count; ++i) write_file(outside() / ("keep" + std::to_string(i)), 10);
  }
  int outside_files() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(outside())) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  fs::path outside() const { return tmp_.path() / "outside"; }
};

// A live Unix socket at the path; its descriptor stays open until the test ends.
int bind_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is left alone, so the name stays terminated. A
  // path longer than the field would be cut.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  ::listen(fd, 1);
  return fd;
}

// Covers the moment between reading a folder's entries and opening them. A removal that trusted
// the listing would walk through the new link and delete the 100 files outside.
TEST_F(TreeRemovalTest, FolderSwappedForALinkBetweenListingAndOpeningLeadsNowhere) {
  make_outside(100);
  for (int i = 0; i < 20; ++i) {
    write_file(home() / "cache/victim" / ("d" + std::to_string(i)) / "f", 5);
  }
  int swaps = 0;
  platform::set_tree_hook_for_testing([&](const fs::path& folder, const std::string& name) {
    // The hook is also called for other folders, and only the subfolders of victim are to be
    // swapped.
    if (folder.filename() != "victim") return;
    // The folder is listed; before it is opened its subfolder becomes a link out of the tree.
    fs::rename(folder / name, tmp_.path() / ("moved-" + name));
    fs::create_directory_symlink(outside(), folder / name);
    ++swaps;
  });
  const DeletionResult r = clean(home() / "cache/victim");
  EXPECT_EQ(swaps, 20);
  EXPECT_EQ(outside_files(), 100);
  EXPECT_EQ(r.status, "deleted");  // the links went, never what they led to
  // The 5-byte files left with the renamed folders, and removing a link frees nothing.
  EXPECT_EQ(r.freed, 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(home() / "cache/victim")));
}

// Symbolic links are removed as names, including the one whose target does not exist. Pipes and
// sockets are not removed, even in a cache folder.
TEST_F(TreeRemovalTest, LinksHardLinksSocketsAndPipes) {
  make_outside(2);
  const fs::path dir = home() / "cache/mixed";
  write_file(dir / "plain", 100);
  fs::create_directory_symlink(outside(), dir / "to-folder");
  fs::create_symlink(outside() / "keep0", dir / "to-file");
  fs::create_symlink("/nonexistent/target", dir / "dangling");
  fs::create_hard_link(outside() / "keep1", dir / "hard");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const int sock = bind_socket(dir / "sock");
  ASSERT_GE(sock, 0);
  const DeletionResult r = clean(dir);
  ::close(sock);
  EXPECT_EQ(r.status, "partial");  // the pipe and the socket stay, so the folder does
  // 100 bytes for plain and 10 for the hard link, counted although keep1 still holds its data. The
  // symbolic links add nothing.
  EXPECT_EQ(r.freed, 110);
  EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "pipe")));
  EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "sock")));
  for (const char* gone : {"plain", "to-folder", "to-file", "dangling", "hard"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / gone))) << gone;
  EXPECT_EQ(outside_files(), 2);
  EXPECT_EQ(fs::file_size(outside() / "keep1"), 10u);
  // Back from 2 to 1: only the name inside the tree was removed.
  EXPECT_EQ(fs::hard_link_count(outside() / "keep1"), 1u);
}

TEST_F(TreeRemovalTest, SharedTempKeepsLiveSocketsPipesLocksAndOthersEntries) {
  const fs::path t = home() / "tmp";
  write_file(t / "old-mine", 40);
  write_file(t / "held.lock", 5);
  write_file(t / "app.pid", 0);
  { std::ofstream(t / "app.pid") << ::getpid() << "\n"; }
  write_file(t / "dead.pid", 0);
  { std::ofstream(t / "dead.pid") << 2147483000 << "\n"; }
  ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
  const int sock = bind_socket(t / "sock");
  ASSERT_GE(sock, 0);
  const int held = ::open((t / "held.lock").c_str(), O_RDONLY);
  // The lock lasts only while this descriptor is open, so it is closed after the cleanup.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  write_file(t / "job/out", 7);
  fs::create_symlink(t / "old-mine", t / "theirs-link");
  // Changing the owner needs root. Without it the link belongs to the test's user, and its fate is
  // not checked.
  const bool root = give_away(t / "theirs-link");
  age_everything(platform_);
  // Taken before the cleanup, because the survey must promise exactly what cleanup then frees.
  // Both have to leave out the same entries.
  const std::int64_t surveyed = scanner().scan_temp().at(0).size;
  const DeletionResult r = clean(t);
  ::close(held);
  ::close(sock);
  EXPECT_EQ(r.freed, surveyed);
  // dead.pid holds ten digits and a newline, hence 11 bytes.
  EXPECT_EQ(r.freed, 40 + 7 + 11);  // old-mine, job/out, dead.pid
  for (const char* kept : {"held.lock", "app.pid", "pipe", "sock"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(t / kept))) << kept;
  if (root) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(t / "theirs-link")));
  }
  EXPECT_FALSE(fs::exists(t / "job"));
  EXPECT_FALSE(fs::exists(t / "dead.pid"));
}

// Only the 9 bytes of loose are freed. The mounted folder stays, and so its parent does too, which
// makes the result partial.
TEST_F(TreeRemovalTest, MountPointIsNotCrossed) {
  const fs::path mnt = home() / "cache/with-mount/vol";
  fs::create_directories(mnt);
  write_file(home() / "cache/with-mount/loose", 9);
  if (::mount("tavro-test", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  write_file(mnt / "on-other-volume", 33);
  const DeletionResult r = clean(home() / "cache/with-mount");
  // Read before unmounting, since the files of a tmpfs vanish with the mount.
  const bool kept = fs::exists(mnt / "on-other-volume");
  ::umount(mnt.c_str());
  EXPECT_TRUE(kept);
  EXPECT_EQ(r.status, "partial");
  EXPECT_EQ(r.freed, 9);
}

// A cleaning target may itself be a link. The survey then does not list it, and cleanup removes
// the link while the 5000 bytes behind it stay.
TEST_F(TreeRemovalTest, TargetThatIsALinkIsNeitherCountedNorFollowed) {
  write_file(outside() / "pipcache/wheel", 5000);
  fs::create_directories(home() / ".cache");
  fs::create_directory_symlink(outside() / "pipcache", home() / ".cache/pip");
  for (const TempItem& item : scanner().scan_temp()) EXPECT_NE(item.name_en, "pip cache");
  const DeletionResult r = clean(home() / ".cache/pip");
  EXPECT_EQ(r.status, "deleted");
  EXPECT_EQ(r.freed, 0);
  EXPECT_TRUE(fs::exists(outside() / "pipcache/wheel"));
}

// The place a path resolves to decides, not its spelling. A file reached through docs/elsewhere is
// refused as outside although the path starts in home, and the last case climbs above home and is
// refused like home itself.
TEST_F(TreeRemovalTest, RefusalsTouchNothing) {
  make_outside(1);
  fs::create_directories(home() / "docs");
  fs::create_directory_symlink(outside(), home() / "docs/elsewhere");
  fs::create_directories(home() / "tmp");
  const std::string root = "Home or system folder — refused";
  const std::string outside_msg = "Outside the folders Tavro cleans — refused";
  const struct {
    fs::path path;
    std::string error;
  } cases[] = {
      {"/", root},
      {"/home", root},
      {home(), root},
      {home() / ".", root},
      {"/tmp", root},
      {"/proc", root},
      {"/sys", root},
      {"/dev", root},
      {"/run", root},
      {"/mnt", root},
      {"/media", root},
      {"/srv", root},
      {"/snap", root},
      {"/usr/share", "Protected path"},
      {outside() / "keep0", outside_msg},
      {home() / "docs/elsewhere/keep0", outside_msg},
      {home() / "docs/elsewhere/../../..", root},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const DeletionResult r = clean(cases[i].path);
    EXPECT_EQ(r.status, "skipped") << i;
    EXPECT_EQ(r.error, cases[i].error) << i << " " << cases[i].path;
  }
  EXPECT_TRUE(fs::exists(outside() / "keep0"));
  EXPECT_TRUE(fs::exists(home() / "docs/elsewhere"));
}

}  // namespace
}  // namespace tavro::scan
