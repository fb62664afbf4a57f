/*
 * Calls open_path on the rig's guarded object and checks the whole JSON reply together with what
 * rig.launch recorded: uris for things opened directly, shown for things revealed in the file
 * manager. The lists matter because both routes answer with ok true. A refused path must leave
 * both empty.
 */
#include "base/file_text.h"
#include "assistant/guarded_open.h"

#include <gtest/gtest.h>

#include "chat_rig.h"
#include "scan/scan_outcome.h"

namespace tavro::assistant::testing {
namespace {

Json result(bool ok, const std::string& msg) { return Json{{"ok", ok}, {"msg", msg}}; }

TEST(OpenPath, OpensFoldersAndAllowedFilesAndShowsTheRest) {
  ChatRig rig;
  const fs::path docs = rig.home() / "Documents";
  touch(docs / "Report.PDF");
  touch(docs / "setup.exe");
  touch(docs / "README");
  touch(docs / ".bashrc");
  struct Case {
    fs::path path;
    Json expected;
  };
  const Case cases[] = {
      {docs, result(true, "Opened folder in the file manager.")},
      {docs / "Report.PDF", result(true, "Opened.")},
      {docs / "setup.exe", result(true, "That file type (.exe) can't be opened from chat — showed it in the file manager instead.")},
      {docs / "README", result(true, "That file type (unknown) can't be opened from chat — showed it in the file manager instead.")},
      {docs / "gone.txt", result(false, "Path not found.")},
  };
  // The spaces put around each path have to be trimmed, or the lookups would fail.
  for (const Case& c : cases) EXPECT_EQ(rig.guarded.open_path("  " + c.path.string() + " "), c.expected) << c.path;
  EXPECT_EQ(rig.launch.uris, (std::vector<std::string>{tavro::file_uri(docs), tavro::file_uri(docs / "Report.PDF")}));
  EXPECT_EQ(rig.launch.shown, (std::vector<fs::path>{docs / "setup.exe", docs / "README"}));
  EXPECT_TRUE(rig.launch.starts.empty());
}

TEST(OpenPath, RefusesPathsOutsideTheUsersFoldersOrProtected) {
  ChatRig rig;
  touch(rig.home() / "ESET Logs" / "scan.log");
  fs::create_symlink("/etc", rig.home() / "etc-link");
  // Shares the home folder's text as a prefix without lying inside it, so a plain string
  // comparison would wrongly admit it.
  const fs::path sibling = rig.home().string() + "2";
  // The link and the ".." path also begin with the home folder, so they have to be resolved before
  // they are judged.
  for (const fs::path& p : {fs::path("/etc/hostname"), rig.home() / "etc-link" / "hostname", sibling / "a.txt",
                            rig.home() / "ESET Logs" / "scan.log", rig.home() / ".." / "x.txt"}) {
    EXPECT_EQ(rig.guarded.open_path(p.string()), result(false, "Access to that path is restricted.")) << p;
  }
  EXPECT_TRUE(rig.launch.uris.empty());
  EXPECT_TRUE(rig.launch.shown.empty());
}

TEST(OpenPath, TheOneDriveFolderIsInScopeAndLaunchFailuresAreReported) {
  ChatRig rig;
  fakes::TempDir cloud;
  touch(cloud / "notes.txt");
  // The same file is refused until the variable is set, and then opens with the same rig.
  EXPECT_EQ(rig.guarded.open_path((cloud / "notes.txt").string())["ok"], false);
  rig.fake.env.vars["OneDrive"] = cloud.path().string();
  EXPECT_EQ(rig.guarded.open_path((cloud / "notes.txt").string()), result(true, "Opened."));

  rig.launch.failures[tavro::file_uri(cloud / "notes.txt")] = {true, "No default handler (xdg-open or gio) found"};
  EXPECT_EQ(rig.guarded.open_path((cloud / "notes.txt").string()),
            result(false, "No default handler (xdg-open or gio) found"));
  // Pins the size of the list, so a new extension needs this number raised.
  EXPECT_EQ(ALLOWED_EXTS.size(), 65u);
}

}  // namespace
}  // namespace tavro::assistant::testing
