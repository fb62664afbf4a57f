#include <gtest/gtest.h>
#include <unistd.h>

#include "base/file_text.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "fakes/tmpfs_mount.h"
#include "platform/linux/trash_linux.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

class TrashTest : public ::testing::Test {
 protected:
  TrashTest() : os(tmp.path() / "home") {
    os.env.vars["XDG_DATA_HOME"] = (tmp.path() / "home/.local/share").string();
    fs::create_directories(tmp.path() / "home/.local/share");
  }
  fs::path home() const { return tmp.path() / "home"; }
  // The trash's items that lie below this test's own folder: other tests running at the same
  // time mount volumes of their own, whose trash the listing shows too.
  std::vector<TrashItem> mine() const {
    std::vector<TrashItem> items;
    const std::string root = fs::canonical(tmp.path()).string() + "/";
    for (const TrashItem& i : trash.list())
      if (i.trashed.string().starts_with(root) || i.trashed.string().starts_with(tmp.path().string() + "/"))
        items.push_back(i);
    return items;
  }

  fakes::TempDir tmp;
  fakes::FakePlatform os;
  LinuxTrash trash{os.env, os.clock};
};

TEST_F(TrashTest, HomeVolumeItemWithInfoCollisionRestoreAndEmpty) {
  fakes::write_text_file(home() / "Docs/report 1%.txt", "first");
  fakes::write_text_file(home() / "Other/report 1%.txt", "second");
  auto a = trash.move_to_trash(home() / "Docs/report 1%.txt");
  auto b = trash.move_to_trash(home() / "Other/report 1%.txt");
  ASSERT_TRUE(a) << a.error().message;
  ASSERT_TRUE(b) << b.error().message;
  const fs::path t = trash.home_trash();
  EXPECT_EQ(*a, t / "files/report 1%.txt");
  EXPECT_EQ(*b, t / "files/report 1%.2.txt");  // the name was taken: a second name, nothing lost
  EXPECT_EQ(read_file_text(*a), "first");
  EXPECT_EQ(read_file_text(*b), "second");
  const std::string real_home = fs::canonical(home()).string();
  EXPECT_EQ(read_file_text(t / "info/report 1%.txt.trashinfo"),
            "[Trash Info]\nPath=" + real_home + "/Docs/report%201%25.txt\nDeletionDate=2026-03-14T09:26:53\n");

  const auto items = mine();
  ASSERT_EQ(items.size(), 2u);
  const auto second = std::find_if(items.begin(), items.end(), [&](const TrashItem& i) { return i.trashed == *b; });
  ASSERT_NE(second, items.end());
  EXPECT_EQ(second->original, fs::path(real_home) / "Other/report 1%.txt");
  EXPECT_EQ(second->size, 6);
  EXPECT_EQ(second->deleted_at, "2026-03-14T09:26:53");

  // Restoring is refused while something else has taken the place.
  fakes::write_text_file(home() / "Docs/report 1%.txt", "new");
  EXPECT_FALSE(trash.restore(*a));
  fs::remove(home() / "Docs/report 1%.txt");
  ASSERT_TRUE(trash.restore(*a));
  EXPECT_EQ(read_file_text(home() / "Docs/report 1%.txt"), "first");
  EXPECT_FALSE(fs::exists(t / "info/report 1%.txt.trashinfo"));
  EXPECT_EQ(mine().size(), 1u);

  // Emptying removes what is in the trash, never what a trashed link points to.
  fakes::write_text_file(tmp.path() / "outside/keep", "k");
  fs::create_directories(home() / "Linked");
  fs::create_directory_symlink(tmp.path() / "outside", home() / "Linked/to-outside");
  ASSERT_TRUE(trash.move_to_trash(home() / "Linked"));
  auto emptied = trash.empty();
  ASSERT_TRUE(emptied);
  EXPECT_EQ(*emptied, 2);
  EXPECT_TRUE(mine().empty());
  EXPECT_TRUE(fs::exists(tmp.path() / "outside/keep"));
  EXPECT_TRUE(fs::is_empty(t / "info"));
}

TEST_F(TrashTest, SecondVolumeUsesItsOwnTrashWithARelativePath) {
  const fs::path vol = tmp.path() / "volume";
  // In a mount namespace of this process's own: the trash lists every mounted volume, so a
  // volume visible to the other tests running beside this one would be emptied by theirs.
  if (auto why = fakes::TmpfsMount::unavailable())
    GTEST_SKIP() << *why << ": the second-volume trash is untested";
  fakes::TmpfsMount mount(vol);
  if (!mount.ok()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): the second-volume trash is untested";
  fakes::write_text_file(vol / "photos/cat.jpg", "meow");
  auto moved = trash.move_to_trash(vol / "photos/cat.jpg");
  const std::string uid = std::to_string(::geteuid());
  const fs::path vt = vol / (".Trash-" + uid);
  std::optional<std::string> info;
  std::size_t listed = 0;
  bool restored = false;
  std::optional<std::string> back;
  if (moved) {
    info = read_file_text(vt / "info/cat.jpg.trashinfo");
    listed = mine().size();
    restored = trash.restore(*moved).has_value();
    back = read_file_text(vol / "photos/cat.jpg");
  }
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_EQ(*moved, vt / "files/cat.jpg");
  EXPECT_EQ(info, "[Trash Info]\nPath=photos/cat.jpg\nDeletionDate=2026-03-14T09:26:53\n");
  EXPECT_EQ(listed, 1u);
  EXPECT_TRUE(restored);
  EXPECT_EQ(back, "meow");
}

}  // namespace
}  // namespace tavro::platform
