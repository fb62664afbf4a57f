#include "assistant/query_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assistant/queries.h"
#include "fakes/fake_network_info.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_system_probe.h"
#include "fakes/temp_dir.h"

namespace tavro::assistant {
namespace {

namespace fs = std::filesystem;

// A home folder beside a protected folder ("sys", outside the home, as the system's are) and an
// open one; links from the home lead to both.
class QueryGuardLinks : public ::testing::Test {
 protected:
  QueryGuardLinks() : fake(tmp / "home") {
    fs::create_directories(home());
    fakes::write_text_file(sys() / "match-sys.txt", "x");
    fakes::write_text_file(sys() / "inner/match-inner.txt", "x");
    fakes::write_text_file(tmp / "open/match-open.txt", "x");
    fakes::write_text_file(home() / "work/match-home.txt", "x");
  }

  fs::path home() const { return tmp / "home"; }
  fs::path sys() const { return tmp / "sys"; }
  scan::ProtectedRoots roots() const { return scan::ProtectedRoots({{sys(), {}}}); }
  SystemQueries make() const { return SystemQueries({fake.env, fake.folders, fake.clock, probe, network, facts}, roots()); }

  std::vector<std::string> found(const SystemQueries& q, const std::string& query, const fs::path& folder) const {
    std::vector<std::string> out;
    const Json answer = q.search_files(query, folder.string());
    for (const Json& r : answer["results"]) out.push_back(r["path"].get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
  }

  fakes::TempDir tmp;
  fakes::FakePlatform fake;
  fakes::FakeSystemProbe probe;
  fakes::FakeNetworkInfo network;
  fakes::FakeSystemFacts facts;
};

TEST_F(QueryGuardLinks, ALinkIntoAProtectedFolderIsRefused) {
  fs::create_symlink(sys() / "inner", home() / "linked");
  fs::create_symlink(sys(), home() / "linked-root");
  const QueryGuard guard(roots(), home());
  for (const fs::path& p : {home() / "linked", home() / "linked/match-inner.txt", home() / "linked-root"}) {
    EXPECT_TRUE(guard.is_protected(p)) << p;
  }
  EXPECT_FALSE(guard.is_protected(home() / "work"));

  const auto q = make();
  // The walk never follows the links, and a search started at one is refused as a whole.
  EXPECT_EQ(found(q, "match", home()), (std::vector<std::string>{(home() / "work/match-home.txt").string()}));
  EXPECT_TRUE(found(q, "match", home() / "linked").empty());
  EXPECT_TRUE(found(q, "match", home() / "linked-root").empty());
}

TEST_F(QueryGuardLinks, AProtectedFolderReachedThroughALinkedParentIsRefused) {
  // "up" leads to the folder holding both "sys" and "open": below it the walk reaches "sys" by
  // a path that names no protected folder, and must still know it for what it is.
  fs::create_symlink(tmp.path(), home() / "up");
  const QueryGuard guard(roots(), home());
  EXPECT_TRUE(guard.is_protected(home() / "up/sys"));
  EXPECT_TRUE(guard.is_protected(home() / "up/sys/inner"));
  EXPECT_FALSE(guard.is_protected(home() / "up/open"));

  const auto q = make();
  EXPECT_EQ(found(q, "match", home() / "up"),
            (std::vector<std::string>{(home() / "up" / "home" / "work" / "match-home.txt").string(),
                                      (home() / "up/open/match-open.txt").string()}));
}

TEST_F(QueryGuardLinks, DeepTreesAreWalkedToTheBottomAndGuardedAtEveryLevel) {
  // A protected folder and a security suite's folder far down, reached through a link at the
  // top, beside open folders just as deep.
  fs::path deep = tmp / "deep";
  for (int i = 0; i < 40; ++i) deep /= "level" + std::to_string(i);
  fakes::write_text_file(deep / "open/match-bottom.txt", "x");
  fakes::write_text_file(deep / "locked/match-locked.txt", "x");
  fakes::write_text_file(deep / "open/Presets/match-presets.txt", "x");
  fakes::write_text_file(deep / "open/.cache/match-hidden.txt", "x");
  fs::create_symlink(tmp / "deep", home() / "deep-link");
  const scan::ProtectedRoots locked({{deep / "locked", {}}});
  const SystemQueries q({fake.env, fake.folders, fake.clock, probe, network, facts}, locked);

  const fs::path through = home() / "deep-link" / fs::relative(deep, tmp / "deep");
  EXPECT_EQ(found(q, "match", home() / "deep-link"),
            (std::vector<std::string>{(through / "open/match-bottom.txt").string()}));
  EXPECT_TRUE(q.is_protected(through / "locked"));
  EXPECT_TRUE(q.is_protected(through / "open/Presets"));
}

}  // namespace
}  // namespace tavro::assistant
