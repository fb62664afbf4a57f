#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "organizer_fixture.h"

namespace tavro::files {
namespace {

namespace fs = std::filesystem;
using testing::OrganizerRig;
using testing::TmpfsMount;
using testing::tree_of;
using Tree = std::map<std::string, std::string>;

constexpr int FILES = 2000;

// 2000 small files of distinct content, some of whose names are taken in the target already.
Json make_tree(const fs::path& folder) {
  Json paths = Json::array();
  for (int i = 0; i < FILES; ++i) {
    const std::string name = "doc " + std::to_string(i) + (i % 5 == 0 ? " 資料 🎉" : "") + ".txt";
    fakes::write_text_file(folder / name, "file " + std::to_string(i));
    paths.push_back((folder / name).string());
  }
  for (int i = 0; i < FILES; i += 97) {
    const std::string name = "doc " + std::to_string(i) + (i % 5 == 0 ? " 資料 🎉" : "") + ".txt";
    fakes::write_text_file(folder / "Documents" / name, "already there " + std::to_string(i));
  }
  return paths;
}

// Runs the batch in a child process and kills it `after` the child says it starts (never when
// absent). Gives the time from the start to the end of the child.
std::chrono::microseconds apply_in_child(OrganizerRig& rig, const fs::path& logs, const Json& paths,
                                         std::optional<std::chrono::microseconds> after) {
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    Organizer org(OrganizerConfig{logs, scan::ProtectedRoots({}), rig.clock, {}});
    const char go = 'g';
    if (::write(ready[1], &go, 1) != 1) ::_exit(2);
    org.organize_category(rig.folder, "Documents", paths);
    ::_exit(0);
  }
  ::close(ready[1]);
  char go = 0;
  EXPECT_EQ(::read(ready[0], &go, 1), 1);
  ::close(ready[0]);
  const auto started = std::chrono::steady_clock::now();
  if (after) {
    std::this_thread::sleep_for(*after);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
}

// Every original file, by its content, exactly once: at its old place or in the target folder.
void expect_each_once(const Tree& original, const Tree& now, int round) {
  std::map<std::string, std::vector<std::string>> where;
  for (const auto& [path, key] : now) where[key].push_back(path);
  ASSERT_EQ(now.size(), original.size()) << "round " << round;
  for (const auto& [path, key] : original) {
    const auto& places = where[key];
    ASSERT_EQ(places.size(), 1u) << "round " << round << ": " << path;
    const bool old_place = places[0] == path;
    const bool new_place = places[0].starts_with("Documents/");
    ASSERT_TRUE(old_place || new_place) << "round " << round << ": " << path << " at " << places[0];
  }
}

void expect_undo_restores(OrganizerRig& rig, const fs::path& logs, const Tree& original, int round) {
  Organizer org(OrganizerConfig{logs, scan::ProtectedRoots({}), rig.clock, {}});
  const Json undone = org.undo_last_session(rig.folder);
  if (undone["ok"] == false) {
    // Killed before the plan was written down: nothing moved.
    ASSERT_EQ(undone["msg"], "No history for this folder.") << "round " << round;
  } else {
    ASSERT_EQ(undone["missing"], 0) << "round " << round;
    ASSERT_EQ(undone["failed"], Json::array()) << "round " << round;
    ASSERT_EQ(org.undo_last_session(rig.folder)["msg"], "Last session is already an undo.") << "round " << round;
  }
  ASSERT_EQ(tree_of(rig.folder), original) << "round " << round;
}

void crash_rounds(OrganizerRig& rig, int rounds, bool recover_first) {
  const Json paths = make_tree(rig.folder);
  const Tree original = tree_of(rig.folder);
  ASSERT_EQ(original.size(), FILES + (FILES + 96) / 97);
  // One whole run tells how long a batch takes; the kills are spread over that time.
  const auto whole = apply_in_child(rig, rig.root / "logs-whole", paths, std::nullopt);
  expect_undo_restores(rig, rig.root / "logs-whole", original, -1);
  std::mt19937 pick(20261221);
  std::uniform_int_distribution<long> moment(0, whole.count());
  for (int round = 0; round < rounds; ++round) {
    const fs::path logs = rig.root / ("logs-" + std::to_string(round));
    apply_in_child(rig, logs, paths, std::chrono::microseconds(moment(pick)));
    if (recover_first) {
      // Across file systems a copy may stand beside its original until the next call finishes it.
      Organizer(OrganizerConfig{logs, scan::ProtectedRoots({}), rig.clock, {}}).get_organize_history(rig.folder);
    }
    expect_each_once(original, tree_of(rig.folder), round);
    expect_undo_restores(rig, logs, original, round);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(OrganizerCrash, KilledAtAnyMomentEveryFileIsOnceInPlaceAndUndoRestoresTheTree) {
  OrganizerRig rig;
  crash_rounds(rig, 100, false);
}

// The undo in a child killed at a random moment: what it put back and what it did not are each
// in one place, and undoing again finishes the job.
TEST(OrganizerCrash, AnUndoKilledHalfwayIsFinishedByTheNextUndo) {
  OrganizerRig rig;
  const Json paths = make_tree(rig.folder);
  const Tree original = tree_of(rig.folder);
  std::mt19937 pick(7);
  std::optional<std::uniform_int_distribution<long>> moment;
  for (int round = 0; round < 11; ++round) {
    const fs::path logs = rig.root / ("undo-logs-" + std::to_string(round));
    Organizer org(OrganizerConfig{logs, scan::ProtectedRoots({}), rig.clock, {}});
    ASSERT_EQ(org.organize_category(rig.folder, "Documents", paths)["moved"], FILES);
    const auto undo_in_child = [&](std::optional<std::chrono::microseconds> after) {
      int ready[2];
      EXPECT_EQ(::pipe(ready), 0);
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(ready[0]);
        Organizer child(OrganizerConfig{logs, scan::ProtectedRoots({}), rig.clock, {}});
        const char go = 'g';
        if (::write(ready[1], &go, 1) != 1) ::_exit(2);
        child.undo_last_session(rig.folder);
        ::_exit(0);
      }
      ::close(ready[1]);
      char go = 0;
      EXPECT_EQ(::read(ready[0], &go, 1), 1);
      ::close(ready[0]);
      const auto started = std::chrono::steady_clock::now();
      if (after) {
        std::this_thread::sleep_for(*after);
        ::kill(pid, SIGKILL);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    };
    if (!moment) {
      // The first round runs whole and tells how long an undo takes.
      moment.emplace(0, undo_in_child(std::nullopt).count());
      ASSERT_EQ(tree_of(rig.folder), original);
      continue;
    }
    undo_in_child(std::chrono::microseconds((*moment)(pick)));
    Organizer after(OrganizerConfig{logs, scan::ProtectedRoots({}), rig.clock, {}});
    after.get_organize_history(rig.folder);
    expect_each_once(original, tree_of(rig.folder), round);
    const Json again = after.undo_last_session(rig.folder);
    if (again["ok"] == false) {
      ASSERT_EQ(again["msg"], "Last session is already an undo.") << "round " << round;
    }
    ASSERT_EQ(tree_of(rig.folder), original) << "round " << round;
  }
}

TEST(OrganizerCrash, KilledWhileMovingAcrossFileSystems) {
  if (auto why = TmpfsMount::unavailable()) GTEST_SKIP() << "no second file system: " << *why;
  OrganizerRig rig;
  TmpfsMount mount(rig.folder / "Documents");
  if (!mount.ok()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  crash_rounds(rig, 12, true);
}

}  // namespace
}  // namespace tavro::files
