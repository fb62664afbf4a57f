/*
 * Runs the bridge methods that act on the user's files and windows: trash, file manager, closing
 * apps and storage sizes. Each test calls them by name through the fixture, then checks both the
 * JSON answer and the effect, on disk or in the fake opener's record. A refusal must carry its
 * exact reason and leave the target as it was. Emptying the trash takes two calls in order, the
 * first returning a token that the second hands back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_fixture.h"
#include "base/file_text.h"

namespace tavro::app {
namespace {

namespace fs = std::filesystem;

// Inheriting the fixture lets the test bodies use home(), call(), launch and os directly.
// GoogleTest builds a new object for each test, so no trash content or opener record carries over.
class GuardedMethods : public ::testing::Test, protected AppFixture {};

TEST_F(GuardedMethods, MovingToTheTrashRefusesWithTheReason) {
  fakes::write_text_file(home() / "Documents/plan.txt", "plan");
  // This file lies in the same folder as plan.txt, which can be moved, so its refusal comes from
  // the name and not from the place.
  fakes::write_text_file(home() / "Documents/system-notes.txt", "n");
  fakes::write_text_file(dir.path() / "outside/keep.txt", "k");
  fs::create_directories(home() / "link-dir");
  // Through this link, link-dir/usr/doc leads to /usr/share/doc, a system folder behind a path
  // that starts in the home folder. The case expects the folder refusal, so that folder has to
  // exist on the test machine.
  fs::create_directory_symlink("/usr/share", home() / "link-dir/usr");
  const struct {
    std::string path;
    std::string msg;
  } cases[] = {
      {(home() / "gone.txt").string(), "File no longer exists."},
      {(home() / "Documents").string(), "Folders are not deleted here — only files."},
      {"/", "Folders are not deleted here — only files."},
      {"/etc/hostname", "System-protected location — refused."},
      {"/proc/self/status", "System-protected location — refused."},
      {(home() / "link-dir/usr/doc").string(), "Folders are not deleted here — only files."},
      {(home() / "Documents/system-notes.txt").string(), "IT-managed file — refused."},
  };
  for (const auto& c : cases) {
    const Json r = call("delete_to_recycle_bin", Json::array({c.path}));
    EXPECT_EQ(r["ok"], false) << c.path;
    EXPECT_EQ(r["msg"], c.msg) << c.path;
  }
  // The refusal must be more than a message: the file is still there.
  EXPECT_TRUE(fs::exists(home() / "Documents/system-notes.txt"));

  const Json moved = call("delete_to_recycle_bin", Json::array({(home() / "Documents/plan.txt").string()}));
  EXPECT_EQ(moved["msg"], "Moved to Recycle Bin: plan.txt");
  EXPECT_FALSE(fs::exists(home() / "Documents/plan.txt"));
  // The 4 bytes of plan.txt round to 0.0 MB, so the item count is what shows that the file
  // arrived.
  const Json bin = call("get_recycle_bin", Json::array());
  EXPECT_EQ(bin, Json::parse(R"({"ok":true,"items":1,"size_mb":0.0,"size_str":"0.0 MB"})"));
  // The trashed value from the move's answer is what names the item to restore.
  const Json restored = call("restore_from_recycle_bin", Json::array({moved["trashed"]}));
  EXPECT_EQ(restored["ok"], true);
  EXPECT_EQ(read_file_text(home() / "Documents/plan.txt"), "plan");
}

TEST_F(GuardedMethods, EmptyingAsksFirstUnlessTheBinIsEmpty) {
  // An empty bin is answered at once, without asking for confirmation.
  EXPECT_EQ(call("empty_recycle_bin", Json::array())["msg"], "Recycle Bin is already empty.");
  fakes::write_text_file(home() / "a.txt", std::string(2048, 'a'));
  fakes::write_text_file(home() / "b.txt", "b");
  call("delete_to_recycle_bin", Json::array({(home() / "a.txt").string()}));
  call("delete_to_recycle_bin", Json::array({(home() / "b.txt").string()}));
  // Without a token the call just asks. The size is 2048 + 1 = 2049 bytes, about 0.002 MB, shown
  // as 0.0, and the count of 2 checked below proves that nothing was deleted yet.
  const Json ask = call("empty_recycle_bin", Json::array());
  EXPECT_EQ(ask["needs_confirm"], true);
  EXPECT_EQ(ask["items"], 2);
  EXPECT_EQ(ask["msg"], "Permanently delete 2 item(s) (0.0 MB) from the Recycle Bin? This cannot be undone.");
  EXPECT_EQ(call("get_recycle_bin", Json::array())["items"], 2);
  const Json done = call("empty_recycle_bin", Json::array({ask["token"]}));
  EXPECT_EQ(done["msg"], "Recycle Bin emptied.");
  EXPECT_EQ(call("get_recycle_bin", Json::array())["items"], 0);
  // A token works once. The bin is empty by now, yet the answer is about the token and not about
  // the empty bin, so the token is judged first.
  EXPECT_EQ(call("empty_recycle_bin", Json::array({ask["token"]}))["msg"], "Confirmation expired. Try again.");
}

// Both file-manager actions hand the desktop's opener the place that was checked, and only that.
TEST_F(GuardedMethods, ExplorerActionsOpenTheCheckedPlaceOrRefuse) {
  fakes::write_text_file(home() / "Documents/report.pdf", "r");
  const fs::path docs = home() / "Documents";
  // The NUL is built as a one-character string because appending the literal "\0" would add
  // nothing. A C function would read this path only up to report.pdf, while the string goes on to
  // another file.
  const std::string nul = (docs / "report.pdf").string() + std::string(1, '\0') + "/etc/shadow";

  // Refusals: nothing reaches the opener.
  EXPECT_EQ(call("open_in_explorer", Json::array({(home() / "no/such.txt").string()})),
            Json::parse(R"({"ok":false,"error":"Path not found"})"));
  EXPECT_EQ(call("open_in_explorer", Json::array({nul})),
            (Json{{"ok", false}, {"error", "A path cannot contain a NUL character."}}));
  EXPECT_EQ(call("reveal_in_explorer", Json::array({(docs / "gone.txt").string()})),
            Json::parse(R"({"ok":false,"msg":"File no longer exists."})"));
  EXPECT_EQ(call("reveal_in_explorer", Json::array({nul})),
            (Json{{"ok", false}, {"msg", "A path cannot contain a NUL character."}}));
  EXPECT_TRUE(launch.uris.empty());
  EXPECT_TRUE(launch.shown.empty());

  // A folder is opened, a file shown selected in its folder, a missing file's folder opened.
  EXPECT_EQ(call("open_in_explorer", Json::array({docs.string() + "/./"})), Json::parse(R"({"ok":true})"));
  EXPECT_EQ(call("open_in_explorer", Json::array({(docs / "report.pdf").string()})), Json::parse(R"({"ok":true})"));
  EXPECT_EQ(call("open_in_explorer", Json::array({(docs / "gone.txt").string()})), Json::parse(R"({"ok":true})"));
  // The first address keeps its trailing slash because "Documents/./" is reduced to "Documents/".
  // The second is the parent of gone.txt and has none. The existing file went to the shown list
  // instead.
  EXPECT_EQ(launch.uris, (std::vector<std::string>{file_uri(docs / ""), file_uri(docs)}));
  EXPECT_EQ(launch.shown, (std::vector<fs::path>{docs / "report.pdf"}));

  // The opener gets the path with ".." already resolved, not the text the caller sent.
  const Json revealed = call("reveal_in_explorer", Json::array({(docs / "../Documents/report.pdf").string()}));
  EXPECT_EQ(revealed, Json::parse(R"({"ok":true,"msg":"Opened in Explorer."})"));
  // Stops the test here if the entry is missing, since the next line reads index 1.
  ASSERT_EQ(launch.shown.size(), 2u);
  EXPECT_EQ(launch.shown[1], docs / "report.pdf");

  // The opener's failure is the answer, not a success.
  launch.failures[(docs / "report.pdf").string()] = {false, "no file manager is installed"};
  // The same failure text comes back under "msg" from this method and under "error" from
  // open_in_explorer.
  EXPECT_EQ(call("reveal_in_explorer", Json::array({(docs / "report.pdf").string()})),
            Json::parse(R"({"ok":false,"msg":"no file manager is installed"})"));
  EXPECT_EQ(call("open_in_explorer", Json::array({(docs / "report.pdf").string()})),
            Json::parse(R"({"ok":false,"error":"no file manager is installed"})"));
}

TEST_F(GuardedMethods, CloseAppWithoutAWindowSystemSaysSo) {
  // There is no window system here, yet this answer is about protection, so the protected list is
  // checked before the desktop is. An unprotected name gets as far as the desktop check.
  EXPECT_EQ(call("close_app", Json::array({"teams"}))["msg"],
            "**teams** is a protected process — it cannot be closed from here.");
  EXPECT_EQ(call("close_app", Json::array({"gedit"}))["msg"],
            "Can't close windows on this desktop: no window system is available to Tavro.");
  // The chat's close request goes the same way.
  const Json reply = call("chat", Json::array({"close the teams app"}));
  EXPECT_EQ(reply["type"], "error");
  EXPECT_EQ(reply["content"], "**teams** is a protected process — it cannot be closed from here.");
}

// The file sizes differ so that a wrongly counted folder shows up in the totals. The two
// 90000-byte files are larger than everything else together and would head the list if they were
// counted.
TEST_F(GuardedMethods, StorageInsights) {
  fakes::write_text_file(home() / "Videos/a.mp4", std::string(5000, 'v'));
  fakes::write_text_file(home() / "Projects/src/main.cpp", std::string(300, 'c'));
  fakes::write_text_file(home() / "Projects/.git/objects/x", std::string(9000, 'g'));
  fakes::write_text_file(home() / "Projects/node_modules/lib.js", std::string(7000, 'n'));
  fakes::write_text_file(home() / "Projects/notes.MD", std::string(100, 'm'));
  fakes::write_text_file(home() / "Projects/archive.tar.gz", std::string(50, 'z'));
  fakes::write_text_file(home() / "Projects/Makefile", std::string(10, 'k'));
  fakes::write_text_file(home() / "AppData/big", std::string(90000, 'x'));
  fakes::write_text_file(home() / ".vscode/big", std::string(90000, 'x'));
  fs::create_directories(home() / "Empty");
  const Json sizes = call("get_folder_sizes", Json::array());
  EXPECT_EQ(sizes["ok"], true);
  std::vector<std::string> names;
  for (const auto& f : sizes["folders"]) names.push_back(f["name"]);
  // node_modules counts here (only hidden folders are pruned); .git does not.
  EXPECT_EQ(names, (std::vector<std::string>{"Projects", "Videos"}));
  // The sum is 7460, which puts Projects ahead of the 5000 bytes in Videos. With .git it would be
  // 16460.
  EXPECT_EQ(sizes["folders"][0]["size"], 300 + 7000 + 100 + 50 + 10);
  EXPECT_EQ(call("get_folder_sizes", Json::array({(home() / "nope").string()}))["ok"], false);

  const Json types = call("get_file_type_breakdown", Json::array());
  std::map<std::string, std::int64_t> by_cat;
  for (const auto& i : types["items"]) by_cat[i["cat"]] = i["size"];
  EXPECT_EQ(types["items"][0]["cat"], "Videos");
  // The 100 bytes are notes.MD, so the extension is matched without regard to case.
  EXPECT_EQ(by_cat["Documents"], 100);
  EXPECT_EQ(by_cat["Archives"], 50);
  EXPECT_EQ(by_cat["Code"], 300);  // node_modules and .git are not entered
  // Makefile has no extension and lands in Other. The figure of exactly 10 also shows that AppData
  // and .vscode were left out.
  EXPECT_EQ(by_cat["Other"], 10);

  // Must come before the next line, which creates the Downloads folder: a missing folder is an
  // error, not an empty result.
  EXPECT_EQ(call("get_downloads_aging", Json::array())["ok"], false);
  fakes::write_text_file(home() / "Downloads/old.iso", std::string(10, 'i'));
  // The age is counted back from the fixture's clock, not the machine's, so 45 days falls in the
  // 30–90 bucket on whatever day the test runs.
  fs::last_write_time(home() / "Downloads/old.iso",
                      std::chrono::file_clock::from_sys(os.clock.now() - std::chrono::days(45)));
  const Json aging = call("get_downloads_aging", Json::array());
  EXPECT_EQ(aging["total"], 1);
  EXPECT_EQ(aging["buckets"][1], Json::parse(R"({"label":"30–90d","count":1,"size":10,"size_str":"10 B"})"));
  EXPECT_EQ(aging["buckets"][0]["size_str"], "0 B");
}

// Sparse files: a folder's size is read from the files' lengths, so no disk space is taken.
TEST_F(GuardedMethods, FolderSizesStopAFolderOnceItPassesFiftyGibibytes) {
  constexpr std::uintmax_t GIB = 1ull << 30;
  // Growing an empty file by resizing writes no data, so the file system can keep it as a hole.
  const auto sparse = [](const fs::path& p, std::uintmax_t size) {
    fakes::write_text_file(p, "");
    fs::resize_file(p, size);
  };
  sparse(home() / "Probe/f", 5 * GIB);
  // st_blocks counts 512-byte units on Linux, so the limit is 512 KiB, while 5 GiB really written
  // would take 10485760 blocks. The check runs before the 22 large files are made, which could
  // otherwise need 110 GiB.
  if (struct stat st {}; ::stat((home() / "Probe/f").c_str(), &st) != 0 || st.st_blocks > 1024)
    GTEST_SKIP() << "this file system does not keep files sparse";
  // Left in place, the probe would count as one more folder in the result.
  fs::remove_all(home() / "Probe");
  // 12 folders of 5 GiB: the walk stops after the eleventh. At 50 GiB exactly it goes on.
  for (int i = 0; i < 12; ++i) sparse(home() / "Big" / ("part" + std::to_string(i)) / "f", 5 * GIB);
  // Ten parts make exactly 50 GiB, and the extra byte is counted only if reaching the limit does
  // not stop the walk. The order in which the folders are visited does not change the sum.
  for (int i = 0; i < 10; ++i) sparse(home() / "Even" / ("part" + std::to_string(i)) / "f", 5 * GIB);
  fakes::write_text_file(home() / "Even/last/one", "1");

  const Json sizes = call("get_folder_sizes", Json::array());
  std::map<std::string, std::int64_t> by_name;
  for (const auto& f : sizes["folders"]) by_name[f["name"]] = f["size"];
  // Ten parts reach 50 GiB without passing it, the eleventh makes 55 and ends the walk, and the
  // twelfth would have made 60. The parts are equal in size, so it does not matter which one is
  // left out.
  EXPECT_EQ(by_name["Big"], 55 * static_cast<std::int64_t>(GIB));
  EXPECT_EQ(by_name["Even"], 50 * static_cast<std::int64_t>(GIB) + 1);
}

}  // namespace
}  // namespace tavro::app
