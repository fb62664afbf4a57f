/*
 * Pins down which paths count as protected: system folders, OneDrive folders and folders derived
 * from environment variables. The tests feed a fake environment and a set of known folders to
 * for_platform, then query the result through is_protected or read its ordered roots. Matching
 * goes by whole path components, after the path has been normalised and its links resolved.
 */
#include "scan/protected_roots.h"

#include <gtest/gtest.h>

#include "scan_fixture.h"

namespace tavro::scan {
namespace {

TEST(ProtectedRoots, SystemFoldersAndTheirSiblings) {
  // /usr2 and /optional share only leading characters with a root and stay free. Spelling does not
  // hide a root: /home/../usr/lib is judged as /usr/lib.
  fakes::FakePlatform platform("/home/tester");
  const ProtectedRoots roots = ProtectedRoots::for_platform(platform.env, platform.folders);
  const struct {
    const char* path;
    bool is_protected;
  } cases[] = {
      {"/usr", true},
      {"/usr/", true},
      {"/usr/share/doc/x.txt", true},
      {"/etc//passwd", true},
      {"/home/../usr/lib", true},
      {"/var/log/syslog", true},
      {"/opt", true},
      {"/usr2/file", false},
      {"/optional", false},
      {"/home/tester/Downloads", false},
      {"/home/tester/OneDrive", true},
      {"/home/tester/OneDrive/Docs/a.txt", true},
      {"/home/tester/OneDriveX/a.txt", false},
      {"/USR/bin", false},  // Linux folder names are case-sensitive
      {"", false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(roots.is_protected(cases[i].path), cases[i].is_protected) << "case " << i << " " << cases[i].path;
  }
}

TEST(ProtectedRoots, OrderAndEnvironmentDependentRoots) {
  fakes::FakePlatform platform("/home/tester");
  EXPECT_EQ(ProtectedRoots::for_platform(platform.env, platform.folders).roots().front().path, "/home/tester/OneDrive");

  platform.env.vars = {{"OneDrive", "/data/od"}, {"OneDriveCommercial", ""}, {"PROGRAMDATA", "/srv/pd"}};
  const ProtectedRoots roots = ProtectedRoots::for_platform(platform.env, platform.folders);
  std::vector<fs::path> paths;
  for (const auto& r : roots.roots()) paths.push_back(r.path);
  // The indexes below, counted from both ends, need at least four entries, so a shorter list must
  // stop the test here.
  ASSERT_GE(paths.size(), 4u);
  EXPECT_EQ(paths[0], "/data/od");
  EXPECT_EQ(paths[1], "/home/tester/OneDrive");  // the empty OneDriveCommercial is dropped
  // PROGRAMDATA contributes the last two roots, as subfolders; their order is fixed too.
  EXPECT_EQ(paths[paths.size() - 2], "/srv/pd/ESET");
  EXPECT_EQ(paths.back(), "/srv/pd/Optima");  // no LOCALAPPDATA: no second ESET entry
  EXPECT_TRUE(roots.is_protected("/data/od/x"));
  EXPECT_TRUE(roots.is_protected("/srv/pd/ESET/log"));
  EXPECT_FALSE(roots.is_protected("/srv/pd/ESETX"));
}

TEST(ProtectedRoots, LinksAreResolvedBeforeComparing) {
  fakes::TempDir tmp;
  fs::create_directories(tmp / "home/OneDrive/Downloads");
  fs::create_directories(tmp / "home/OneDrive2");
  fs::create_symlink("/usr/share", tmp / "home/into-usr");
  // The link's own path lies outside OneDrive while its target lies inside, so comparing the
  // unresolved path would miss it.
  fs::create_symlink(tmp / "home/OneDrive/Downloads", tmp / "home/Downloads");
  fakes::FakePlatform platform(tmp / "home");
  const ProtectedRoots roots = ProtectedRoots::for_platform(platform.env, platform.folders);
  EXPECT_TRUE(roots.is_protected(tmp / "home/into-usr"));
  // The last component does not exist, so the existing part is resolved and the rest kept: the
  // path is judged as /usr/share/not-there-yet.
  EXPECT_TRUE(roots.is_protected(tmp / "home/into-usr/not-there-yet"));
  EXPECT_TRUE(roots.is_protected(tmp / "home/Downloads"));
  EXPECT_FALSE(roots.is_protected(tmp / "home/OneDrive2"));
  // Protection runs downwards only: a folder that contains a protected root is not protected
  // itself.
  EXPECT_FALSE(roots.is_protected(tmp / "home"));
}

TEST(ProtectedRoots, TempFolderBelowVarStaysUsable) {
  fakes::FakePlatform platform("/home/tester");
  // Only temp() returns a path here, and it lies below /var, which is itself a root.
  struct VarTemp final : platform::KnownFolders {
    fs::path downloads() const override { return {}; }
    fs::path documents() const override { return {}; }
    fs::path desktop() const override { return {}; }
    fs::path pictures() const override { return {}; }
    fs::path videos() const override { return {}; }
    fs::path music() const override { return {}; }
    fs::path temp() const override { return "/var/tmp/tester"; }
    fs::path local_app_data() const override { return {}; }
  } folders;
  const ProtectedRoots roots = ProtectedRoots::for_platform(platform.env, folders);
  // The exception covers what lies in the temp folder, while its neighbour in /var/tmp and /var
  // itself stay protected.
  EXPECT_FALSE(roots.is_protected("/var/tmp/tester/build.o"));
  EXPECT_TRUE(roots.is_protected("/var/tmp/other"));
  EXPECT_TRUE(roots.is_protected("/var"));
}

}  // namespace
}  // namespace tavro::scan
