/*
 * Runs the organizer on real files in a temp folder and checks the result on disk, the returned
 * JSON and the session log against each other. Batches go in through organize_category,
 * undo_last_session takes the last one back, and get_organize_history shows what was recorded.
 * Where a rename cannot do the move, a tmpfs mounted over the category folder supplies the second
 * file system, and those tests skip when no mount can be made. The recovery test goes below the
 * Organizer and calls carry_out itself, to leave a half-finished batch behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/organizer_moves.h"
#include "files/organizer_paths.h"
#include "files/organizer_scan.h"
#include "organizer_fixture.h"

namespace tavro::files {
namespace {

namespace fs = std::filesystem;
using testing::OrganizerRig;
using testing::read_all;
using testing::TmpfsMount;
using testing::tree_of;

// Gives bare path strings. The entries of a scan carry stamps as well, so a list made here cannot
// trigger the check for files changed since the scan.
Json paths(std::initializer_list<fs::path> list) {
  Json out = Json::array();
  for (const fs::path& p : list) out.push_back(p.string());
  return out;
}

TEST(OrganizerMoves, NumberedNamesKeepTheExtensionAndLeadingDots) {
  // The number goes before the last extension only. A name whose dots all lead has no extension
  // here, although std::filesystem would split "..x" into "." and ".x", so its number goes at the
  // end.
  const struct {
    const char* name;
    bool undo;
    const char* want;
  } cases[] = {
      {"report.pdf", false, "report (2).pdf"}, {"archive.tar.gz", false, "archive.tar (2).gz"},
      {".env", false, ".env (2)"},             {"..x", false, "..x (2)"},
      {"README", false, "README (2)"},         {"report.pdf", true, "report (restored 2).pdf"},
      {".bashrc", true, ".bashrc (restored 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_name(fs::path("/d") / c.name, 2, c.undo), fs::path("/d") / c.want) << c.name;
}

TEST(OrganizerMoves, MovesAwkwardNamesAroundCollisionsAndWritesLogAndIndex) {
  OrganizerRig rig;
  // report.pdf stands last on purpose: its place, index 6, is used below to find its move in the
  // log.
  const std::vector<std::string> names = {"my report.pdf", "日本語の資料.txt", "party 🎉.md", "quote \"it\" 'x'.txt",
                                          "back\\slash.txt", ".dotted.txt", "report.pdf"};
  std::vector<fs::path> sources;
  for (const std::string& n : names) sources.push_back(rig.file(n, "content of " + n));
  // With report.pdf and report (1).pdf both taken, the first newcomer must become report (2).pdf
  // and the one from elsewhere report (3).pdf.
  fakes::write_text_file(rig.folder / "Documents/report.pdf", "older");
  fakes::write_text_file(rig.folder / "Documents/report (1).pdf", "older 1");
  // The same name from another folder takes the next free number too.
  fakes::write_text_file(rig.root / "elsewhere/report.pdf", "from elsewhere");
  Json list = Json::array();
  for (const fs::path& p : sources) list.push_back(p.string());
  list.push_back((rig.root / "elsewhere/report.pdf").string());
  list.push_back((rig.folder / "Documents/report.pdf").string());  // already in place: passed over
  list.push_back((rig.folder / "gone.txt").string());

  Organizer org = rig.make();
  const Json r = org.organize_category(rig.folder, "Documents", list);
  // Seven names plus the file from elsewhere make 8. The file already in place counts neither as
  // moved nor as failed, and gone.txt is the one failure, which does not stop the others.
  EXPECT_EQ(r["moved"], 8) << r.dump();
  EXPECT_EQ(r["failed"], 1);
  EXPECT_EQ(r["errors"], Json::array({"Not found: gone.txt"}));
  EXPECT_EQ(r["target_dir"], (rig.folder / "Documents").string());
  const fs::path docs = rig.folder / "Documents";
  for (const std::string& n : names)
    if (n != "report.pdf") {
      EXPECT_EQ(read_all(docs / n), "content of " + n) << n;
    }
  // The files that were there first keep both their names and their content; a collision renames
  // the newcomer.
  EXPECT_EQ(read_all(docs / "report.pdf"), "older");
  EXPECT_EQ(read_all(docs / "report (1).pdf"), "older 1");
  EXPECT_EQ(read_all(docs / "report (2).pdf"), "content of report.pdf");
  EXPECT_EQ(read_all(docs / "report (3).pdf"), "from elsewhere");

  const Json history = org.get_organize_history(rig.folder)["sessions"];
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["category"], "Documents");
  EXPECT_EQ(history[0]["timestamp"], "2026-03-14 09:26:53");
  EXPECT_EQ(history[0]["moves"].size(), 8u);
  // Moves are logged in the order of the request, and "name" holds the original name while "to"
  // holds the numbered one.
  EXPECT_EQ(history[0]["moves"][6]["name"], "report.pdf");
  EXPECT_EQ(history[0]["moves"][6]["to"], (docs / "report (2).pdf").string());
  const fs::path log = log_path_for(rig.folder, rig.logs);
  EXPECT_EQ(log.parent_path(), rig.logs);
  EXPECT_NE(read_all(log).find("日本語の資料.txt"), std::string::npos) << "non-ASCII written as it is";
  EXPECT_NE(read_all(log).find("\n  {\n    \"timestamp\""), std::string::npos) << "two-space indent";
  // The journal lasts only as long as the batch: one left behind would mark it as cut off.
  EXPECT_FALSE(fs::exists(journal_path_for(rig.folder, rig.logs)));

  const std::string index = read_all(rig.folder / "organize-README.md");
  // Only the beginning is compared. The entry after the arrow is the name of the folder the file
  // came from, not its full path.
  EXPECT_TRUE(index.starts_with("# File Organization Index\nLast updated: 2026-03-14 09:26\n\nFiles moved by Tavro "
                                "organizer, grouped by category.\n\n## Documents/\n- my report.pdf  \u2190 Downloads  "
                                "(2026-03-14)\n"))
      << index;
  // The index lists the original name, so this line says report.pdf although the file now is
  // report (3).pdf.
  EXPECT_NE(index.find("- report.pdf  \u2190 elsewhere  (2026-03-14)\n"), std::string::npos);
}

TEST(OrganizerMoves, RefusesProtectedUnknownAndChangedFiles) {
  OrganizerRig rig;
  const fs::path a = rig.file("a.txt", "one");
  const fs::path b = rig.file("b.txt", "two");
  fakes::write_text_file(rig.root / "guarded/c.txt", "three");

  Organizer guarded = rig.make({{rig.folder, {}}});
  // A refusal of the whole batch counts no file as failed; the reason stands in errors alone.
  EXPECT_EQ(guarded.organize_category(rig.folder, "Documents", paths({a})),
            (Json{{"moved", 0}, {"failed", 0}, {"errors", {"Protected folder"}}}));
  // The check comes before the category folder is created, so a refused batch leaves no empty
  // folder.
  EXPECT_FALSE(fs::exists(rig.folder / "Documents"));

  Organizer org = rig.make({{rig.root / "guarded", {}}});
  // The category must be a known name, which keeps text such as a relative path from ever becoming
  // part of the target.
  EXPECT_EQ(org.organize_category(rig.folder, "../../etc", paths({a}))["errors"][0], "Unknown category: ../../etc");

  // The scan's stamps: b is replaced by another file of the same name after the scan.
  const Json scan = org.scan_folder(rig.folder);
  // The scan's own entries are handed back as they are, stamps included. A bare path joins them
  // below, so one list may mix both forms.
  Json files = scan["categories"]["Documents"]["files"];
  fs::remove(b);
  // The new text has 15 bytes against 3, so the two files differ even if the file system gives the
  // new one the old inode number.
  fakes::write_text_file(b, "a different two");
  files.push_back((rig.root / "guarded/c.txt").string());
  const Json r = org.organize_category(rig.folder, "Documents", files);
  EXPECT_EQ(r["moved"], 1) << r.dump();
  EXPECT_EQ(r["failed"], 2);
  // Each refused file has its own message, in the order of the list, while a.txt between them
  // still moves.
  EXPECT_EQ(r["errors"], Json::array({"Changed since the scan: b.txt", "Protected: c.txt"}));
  EXPECT_EQ(read_all(b), "a different two");
  EXPECT_TRUE(fs::exists(rig.root / "guarded/c.txt"));
  EXPECT_EQ(read_all(rig.folder / "Documents/a.txt"), "one");

  // A file where the category folder would go: the batch fails as a whole and leaves no entry.
  const fs::path d = rig.file("d.jpg", "four");
  rig.file("Images", "a file named like the folder");
  // The count is taken before the blocked batch, since the earlier batch in this test has already
  // left an entry.
  const auto history = org.get_organize_history(rig.folder)["sessions"].size();
  const Json blocked = org.organize_category(rig.folder, "Images", paths({d}));
  EXPECT_EQ(blocked["moved"], 0);
  EXPECT_EQ(blocked["failed"], 0);
  ASSERT_EQ(blocked["errors"].size(), 1u);
  // Only the folder's name is looked for, so the test does not depend on the wording of the error.
  EXPECT_NE(blocked["errors"][0].get<std::string>().find("Images"), std::string::npos) << blocked.dump();
  EXPECT_FALSE(blocked.contains("target_dir"));
  EXPECT_EQ(read_all(d), "four");
  EXPECT_EQ(org.get_organize_history(rig.folder)["sessions"].size(), history);
}

TEST(OrganizerUndo, PutsFilesBackOnceAndReportsWhatIsMissing) {
  OrganizerRig rig;
  Organizer org = rig.make();
  // A folder that was never organized is reported in the result, not thrown as an error.
  EXPECT_EQ(org.undo_last_session(rig.folder), (Json{{"ok", false}, {"msg", "No history for this folder."}}));
  const fs::path a = rig.file("a.png", "A"), b = rig.file("b.png", "B"), c = rig.file("c.png", "C");
  ASSERT_EQ(org.organize_category(rig.folder, "Images", paths({a, b, c}))["moved"], 3);
  fs::remove(rig.folder / "Images/b.png");   // the user deleted one
  rig.file("c.png", "new C");                 // and put another file where one was

  const Json u = org.undo_last_session(rig.folder);
  // Of the three files a and c come back and b counts as missing. "failed" is a list here, unlike
  // the plain count that a batch returns.
  EXPECT_EQ(u, (Json{{"ok", true}, {"restored", 2}, {"missing", 1}, {"failed", Json::array()}, {"category", "Images"}}));
  EXPECT_EQ(read_all(a), "A");
  // The undo must not overwrite what the user put at the old place, so the restored file takes a
  // "(restored 1)" name beside it.
  EXPECT_EQ(read_all(c), "new C");
  EXPECT_EQ(read_all(rig.folder / "c (restored 1).png"), "C");
  // The category folder stays after the undo, even though nothing is left in it.
  EXPECT_TRUE(fs::is_directory(rig.folder / "Images"));
  // The undo is itself recorded as the last session, and this is what stops a second one from
  // running.
  EXPECT_EQ(org.undo_last_session(rig.folder)["msg"], "Last session is already an undo.");

  const Json history = org.get_organize_history(rig.folder)["sessions"];
  ASSERT_EQ(history.size(), 2u);
  // History comes newest first, so the undo stands before the batch it took back.
  EXPECT_EQ(history[0]["category"], "__undo__");
  EXPECT_EQ(history[0]["undoes"], "Images");
  // The undo's list starts with c, the last file of the batch, and gives the name it really got.
  EXPECT_EQ(history[0]["moves"][0]["name"], "c (restored 1).png");
  EXPECT_EQ(history[1]["category"], "Images");

  // A new batch can be undone in turn.
  ASSERT_EQ(org.organize_category(rig.folder, "Images", paths({a}))["moved"], 1);
  EXPECT_EQ(org.undo_last_session(rig.folder)["restored"], 1);
  // Entries added to the text of the log read as the whole array written anew would.
  const std::string text = read_all(log_path_for(rig.folder, rig.logs));
  // Parsing the log and writing it again must give the same bytes, which shows that adding at the
  // end keeps commas, indent and brackets right.
  EXPECT_EQ(text, to_json_text(Json::parse(text), 2));
  // Two batches and two undos; no entry is removed when its batch is undone.
  EXPECT_EQ(Json::parse(text).size(), 4u);
}

TEST(OrganizerUndo, BadLogsAndTheLegacyLog) {
  OrganizerRig rig;
  Organizer org = rig.make();
  const fs::path log = log_path_for(rig.folder, rig.logs);
  // This is valid JSON of the wrong shape, which reads as a history without sessions and gives no
  // error. Text that does not parse, tried further down, is reported as one.
  fakes::write_text_file(log, "{\"not\": \"an array\"}");
  EXPECT_EQ(org.undo_last_session(rig.folder)["msg"], "No sessions to undo.");
  EXPECT_EQ(org.get_organize_history(rig.folder), (Json{{"sessions", Json::array()}}));
  // A batch on a log that is not an array stays unrecorded, and the log is left as it was.
  const fs::path a = rig.file("a.txt", "A");
  // The move goes ahead although it cannot be recorded, so this batch has no undo.
  EXPECT_EQ(org.organize_category(rig.folder, "Documents", paths({a}))["moved"], 1);
  EXPECT_EQ(read_all(log), "{\"not\": \"an array\"}");
  fakes::write_text_file(log, "[{broken");
  // Only the prefix is fixed; the text after it depends on the parse error.
  EXPECT_TRUE(org.undo_last_session(rig.folder)["msg"].get<std::string>().starts_with("Could not read history: "));
  EXPECT_TRUE(org.get_organize_history(rig.folder).contains("error"));

  // A log inside the folder from an earlier version is used and extended in place.
  fs::remove(log);
  fakes::write_text_file(rig.folder / ".organize-log.json", "[]");
  const fs::path b = rig.file("b.txt", "B");
  EXPECT_EQ(org.organize_category(rig.folder, "Documents", paths({b}))["moved"], 1);
  // While the log inside the folder is in use, no second one may appear in the log folder, or the
  // history would be split in two.
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(org.get_organize_history(rig.folder)["sessions"].size(), 1u);
  EXPECT_EQ(org.undo_last_session(rig.folder)["restored"], 1);
  EXPECT_EQ(read_all(b), "B");
}

TEST(OrganizerMoves, ReadOnlyDestinationFailsEachFileAndKeepsIt) {
  OrganizerRig rig;
  const fs::path a = rig.file("a.txt", "A"), b = rig.file("b.txt", "B");
  const fs::path target = rig.folder / "Documents";
  // Stays empty when permission bits do the job, and the last line uses that to tell which way was
  // taken.
  std::optional<TmpfsMount> mount;
  if (::geteuid() == 0) {
    // Permission bits do not stop root: a read-only mount does.
    if (auto why = TmpfsMount::unavailable()) GTEST_SKIP() << "read-only destination needs a mount: " << *why;
    // The mount covers the category folder, so it exists but nothing can be created in it.
    mount.emplace(target);
    ASSERT_TRUE(mount->ok() && mount->make_read_only());
  } else {
    fs::create_directories(target);
    // Read and execute still let the folder be listed and entered; without write no name can be
    // added.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_exec);
  }
  Organizer org = rig.make();
  const Json r = org.organize_category(rig.folder, "Documents", paths({a, b}));
  EXPECT_EQ(r["moved"], 0);
  // The category folder exists, so the batch starts and each file fails by itself. Compare the
  // blocked Images folder above, where failed stays 0.
  EXPECT_EQ(r["failed"], 2);
  const std::string why = r["errors"][0];
  EXPECT_TRUE(why.starts_with("a.txt: ")) << why;
  EXPECT_EQ(read_all(a), "A");
  EXPECT_EQ(read_all(b), "B");
  if (!mount) fs::permissions(target, fs::perms::owner_all);
}

TEST(OrganizerMoves, AcrossFileSystemsCopiesVerifiesAndUndoes) {
  if (auto why = TmpfsMount::unavailable()) GTEST_SKIP() << "no second file system: " << *why;
  OrganizerRig rig;
  // A rename cannot cross file systems, so the mount forces the way by copy and removal.
  TmpfsMount mount(rig.folder / "Videos");
  if (!mount.ok()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const fs::path a = rig.file("clip one.mp4", std::string(300000, 'v'));
  const fs::path b = rig.file("クリップ.mkv", "short");
  ::chmod(a.c_str(), 0640);
  // Two days back, so that a copy carrying the time of the move would be noticed.
  fs::last_write_time(a, fs::file_time_type::clock::now() - std::chrono::hours(48));
  // Read back instead of reusing the computed value, because the file system may store times more
  // coarsely than the clock gives them.
  const auto mtime = fs::last_write_time(a);
  fakes::write_text_file(rig.folder / "Videos/クリップ.mkv", "taken");
  const auto before = tree_of(rig.folder);

  Organizer org = rig.make();
  const Json r = org.organize_category(rig.folder, "Videos", paths({a, b}));
  EXPECT_EQ(r["moved"], 2) << r.dump();
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(read_all(rig.folder / "Videos/clip one.mp4"), std::string(300000, 'v'));
  EXPECT_EQ(read_all(rig.folder / "Videos/クリップ (1).mkv"), "short");
  // These bits are the 0640 set above: read and write for the owner, read for the group.
  EXPECT_EQ(fs::status(rig.folder / "Videos/clip one.mp4").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(rig.folder / "Videos/clip one.mp4"), mtime);
  // Copies are written under a name ending in .tavro-part first; none may remain once the batch is
  // done.
  for (const auto& e : fs::directory_iterator(rig.folder / "Videos"))
    EXPECT_FALSE(e.path().filename().string().ends_with(".tavro-part")) << e.path();

  EXPECT_EQ(org.undo_last_session(rig.folder)["restored"], 2);
  // The tree must match by path and content, including the file that held the taken name all
  // along.
  EXPECT_EQ(tree_of(rig.folder), before);
}

// The two moments of a move across file systems that a kill can leave behind, made on purpose:
// a copy under way, and a copy put in place whose original was not removed yet.
TEST(OrganizerRecovery, FinishesOrRollsBackACopyCutOff) {
  if (auto why = TmpfsMount::unavailable()) GTEST_SKIP() << "no second file system: " << *why;
  OrganizerRig rig;
  TmpfsMount mount(rig.folder / "Audio");
  if (!mount.ok()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const fs::path a = rig.file("a.mp3", "AAAA"), b = rig.file("b.mp3", "BBBB");
  const fs::path keep_a = rig.root / "keep-a", keep_b = rig.root / "keep-b";
  // The hard links keep the original inodes alive after the move removes a and b. Renaming them
  // back later restores the very files the run was planned with, which a fresh copy of the same
  // text would not.
  fs::create_hard_link(a, keep_a);
  fs::create_hard_link(b, keep_b);
  // Taken before the move, since the run needs the identity of the originals.
  const auto id_a = platform::regular_file_identity(a), id_b = platform::regular_file_identity(b);
  MoveRun run{"run-1", false, "Audio", "2026-03-14 09:26:53", rig.folder, log_path_for(rig.folder, rig.logs),
              {{a, rig.folder / "Audio/a.mp3", *id_a, rig.folder / "Audio/a.mp3"},
               {b, rig.folder / "Audio/b.mp3", *id_b, rig.folder / "Audio/b.mp3"}}};
  const fs::path journal = journal_path_for(rig.folder, rig.logs);
  fs::create_directories(rig.logs);
  std::atomic<std::size_t> done{0};
  // Runs to the end, leaving both copies in place and both originals gone. The renames below wind
  // that back to the two moments of interest.
  const MoveOutcome out = carry_out(run, journal, done);
  ASSERT_EQ(out.items.size(), 2u);
  // a: the original back (same file as planned) and the copy still in place.
  fs::rename(keep_a, a);
  // b: the original back, the copy not yet put in place.
  fs::rename(keep_b, b);
  // Turns the finished copy back into the hidden part file that a copy under way would have.
  fs::rename(rig.folder / "Audio/b.mp3", rig.folder / "Audio/.b.mp3.tavro-part");

  Organizer org = rig.make();
  // Asking for the history is enough to settle the interrupted batch; no separate recovery call is
  // made.
  const Json history = org.get_organize_history(rig.folder)["sessions"];
  ASSERT_EQ(history.size(), 1u);
  // Only a counts as moved. The move of b was rolled back, so it must not appear in the history,
  // where an undo would look for it.
  ASSERT_EQ(history[0]["moves"].size(), 1u);
  EXPECT_EQ(history[0]["moves"][0]["from"], a.string());
  // The copy of a was already in place, so recovery goes forward and removes the original.
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(read_all(rig.folder / "Audio/a.mp3"), "AAAA");
  EXPECT_EQ(read_all(b), "BBBB");
  EXPECT_FALSE(fs::exists(rig.folder / "Audio/.b.mp3.tavro-part"));
  EXPECT_FALSE(fs::exists(rig.folder / "Audio/b.mp3"));
  // Once settled, the journal is gone, so the next call does not recover the same batch again.
  EXPECT_FALSE(fs::exists(journal));
}

}  // namespace
}  // namespace tavro::files
