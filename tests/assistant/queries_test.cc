/*
 * Runs SystemQueries against a temporary home folder and fake sources for processes, network and
 * system facts. The fixture owns the fakes and make() builds the queries on them; a test arranges
 * files, variables or probe results and then compares the JSON answers. Some tests change a fake
 * after make() and expect the next answer to show it, so the queries have to read through to the
 * fakes each time. The text helpers are checked first, without the fixture.
 */
#include "assistant/queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "assistant/query_text.h"
#include "fakes/fake_network_info.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_system_probe.h"
#include "fakes/temp_dir.h"

namespace tavro::assistant {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p, std::size_t bytes = 10) {
  // An ofstream creates a file but no folders, so the parents have to exist first.
  fs::create_directories(p.parent_path());
  std::ofstream(p) << std::string(bytes, 'x');
}

// Sorts by byte value, which puts "B.PDF" before "a.pdf"; expected lists have to be written in
// that order. The order in which a search returns its results is thereby left unchecked.
std::vector<std::string> names(const Json& results, const char* key = "name") {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r[key].get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

class QueriesTest : public ::testing::Test {
 protected:
  QueriesTest() : fake(tmp.path()) {}

  SystemQueries make(QueryLimits limits = {}) {
    const scan::ProtectedRoots roots({{"/usr", {}}, {"/etc", {}}, {tmp / "OneDrive", {}}});
    return SystemQueries({fake.env, fake.folders, fake.clock, probe, network, facts}, roots, std::move(limits));
  }
  fs::path home() const { return tmp.path(); }
  void age(const fs::path& p, std::chrono::hours by) {
    // Counts back from the fake clock, which is the one the queries are given, and converts to the
    // clock that file times use.
    const auto t = std::chrono::file_clock::from_sys(fake.clock.wall - by);
    fs::last_write_time(p, t);
  }

  // Has to stay the first member: members are built in order of declaration, and fake takes its
  // path from this one.
  fakes::TempDir tmp;
  fakes::FakePlatform fake;
  fakes::FakeSystemProbe probe;
  fakes::FakeNetworkInfo network;
  fakes::FakeSystemFacts facts;
};

TEST(QueryText, CleanerRemovesCommandAndPathCharacters) {
  // Removed characters leave no space behind, so a\b/c closes up to abc.
  EXPECT_EQ(clean_query("  a\\b/c:d*e?f\"g<h>i|j;k&l`m$n\r\no  "), "abcdefghijklmno");
  EXPECT_EQ(clean_query("???"), "");
  // The default limit is 120. The next check passes its own limit of 3 and shows that it counts
  // characters, as those three take nine bytes in UTF-8.
  EXPECT_EQ(clean_query(std::string(200, 'z')).size(), 120u);
  EXPECT_EQ(clean_query("日本語テキスト", 3), "日本語");
  EXPECT_EQ(clean_query("\u3000\u00a0予算 報告\u3000"), "予算 報告");  // any Unicode space trims
  EXPECT_EQ(format_decimal(12.34, 1), "12.3");
  EXPECT_EQ(format_decimal(2.0, 1), "2.0");
  EXPECT_EQ(format_decimal(1.25, 2), "1.25");
  EXPECT_EQ(with_thousands(1234567), "1,234,567");
}

TEST_F(QueriesTest, SearchModesByAliasExtensionAndWords) {
  touch(home() / "docs/a.pdf");
  touch(home() / "docs/B.PDF");
  // Has "pdf" in its name but another extension, so a search by file type must leave it out.
  touch(home() / "docs/pdf-notes.txt");
  touch(home() / "Q3 Budget Report.xlsx");
  touch(home() / "budget-report-final.pdf");
  touch(home() / "budget.xlsx");
  fs::create_directories(home() / "old budget report folder");
  const auto q = make();

  // Created after make(), so the search has to read the disk when asked.
  touch(home() / "予算_報告.xlsx");
  for (const char* query : {"pdf", ".PDF", "\u3000pdf\u3000"}) {
    const Json r = q.search_files(query);
    EXPECT_EQ(names(r["results"]), (std::vector<std::string>{"B.PDF", "a.pdf", "budget-report-final.pdf"})) << query;
  }
  const Json words = q.search_files("budget report");
  // Both words have to be in the name, in any case and with any separator: "budget.xlsx" has just
  // one of them and is left out, while a folder may match.
  EXPECT_EQ(names(words["results"]), (std::vector<std::string>{"Q3 Budget Report.xlsx", "budget-report-final.pdf",
                                                               "old budget report folder"}));
  EXPECT_EQ(words["query"], "budget report");
  // Words part at any white space, as typed with a Japanese keyboard too.
  EXPECT_EQ(names(q.search_files("予算\u3000報告")["results"]), (std::vector<std::string>{"予算_報告.xlsx"}));
  EXPECT_EQ(names(q.search_files("budget\treport")["results"]), names(words["results"]));
  EXPECT_EQ(words["truncated"], false);
  const auto folder = std::find_if(words["results"].begin(), words["results"].end(),
                                   [](const Json& j) { return j["kind"] == "folder"; });
  ASSERT_NE(folder, words["results"].end());
  EXPECT_EQ((*folder)["size_kb"], 0);
  // Cleaning leaves nothing of this query, and an empty one must give an error instead of matching
  // every file.
  EXPECT_EQ(q.search_files("???"), (Json{{"error", "Empty query."}}));
}

TEST_F(QueriesTest, SearchNeverEntersHiddenOrProtectedFolders) {
  touch(home() / ".git/secret-match.txt");
  touch(home() / "ESET/match.txt");
  // Expected to be passed over just as the folder above is; the letters "eset" occur in both
  // names.
  touch(home() / "Presets/match.txt");
  touch(home() / "work/match.txt");
  // Leads to an open folder, so following links would report match.txt a second time under
  // "linked".
  fs::create_symlink(home() / "work", home() / "linked");
  const auto q = make();
  EXPECT_EQ(names(q.search_files("match")["results"], "path"),
            (std::vector<std::string>{(home() / "work/match.txt").string()}));
  // A folder named for the search is used when it is on the home drive, yet still guarded.
  EXPECT_EQ(q.search_files("passwd", "/etc")["results"].size(), 0u);
  // A folder that is not on the home drive is ignored and the search falls back to the home
  // folder.
  EXPECT_EQ(q.search_files("match", "D:\\Data")["root"], home().string());
}

TEST_F(QueriesTest, SearchStopsAtTheCapAndIncludesOneDrive) {
  for (int i = 0; i < 40; ++i) touch(home() / ("f" + std::to_string(i) + ".log"));
  const auto other = tmp / "elsewhere";
  touch(other / "cloud.log");
  fake.env.vars["OneDrive"] = other.string();
  const auto q = make();
  const Json r = q.search_files("log");
  EXPECT_EQ(r["results"].size(), 25u);
  EXPECT_EQ(r["truncated"], true);
  // Both roots are named even though the results stopped at 25 of the 41 files.
  EXPECT_EQ(r["root"], home().string() + ", " + other.string());
}

TEST_F(QueriesTest, DeadlineEndsAHugeWalk) {
  // Starting at 100 keeps the names equally long, so name order is number order and the first
  // folders entered are known.
  for (int i = 0; i < 60; ++i) touch(home() / ("d" + std::to_string(100 + i)) / "hit.txt");
  // The walk stalls in the fourth folder it enters (after the home folder, d100 and d101) until
  // the search has returned: what the caller gets is what was found by its deadline.
  std::mutex mutex;
  // The hook below refers to these variables and may still be waiting after the search has
  // returned, so they are declared before q and destroyed after it.
  std::condition_variable released_cv;
  bool released = false;
  int entered = 0;
  QueryLimits limits;
  limits.walk = std::chrono::seconds(3);
  limits.on_folder_for_testing = [&](const fs::path&) {
    std::unique_lock lock(mutex);
    // Waiting gives up the lock, so the test can set the flag; the two-minute limit keeps a failed
    // test from hanging.
    if (++entered == 4) released_cv.wait_for(lock, std::chrono::minutes(2), [&] { return released; });
  };
  const auto q = make(limits);
  const auto start = std::chrono::steady_clock::now();
  const Json r = q.search_files("hit");
  const auto took = std::chrono::steady_clock::now() - start;
  {
    // Setting the flag under the lock keeps the wake-up from slipping between the hook's check and
    // its wait.
    std::lock_guard lock(mutex);
    released = true;
  }
  released_cv.notify_all();
  EXPECT_GE(took, limits.walk);
  EXPECT_LT(took, std::chrono::minutes(1));  // it never waited for the stalled walk
  EXPECT_EQ(names(r["results"], "path"),
            (std::vector<std::string>{(home() / "d100/hit.txt").string(), (home() / "d101/hit.txt").string()}));
  // The flag tells of the result cap, not of the deadline: two hits are far below 25.
  EXPECT_EQ(r["truncated"], false);
}

TEST_F(QueriesTest, ListingOrderSizesAliasesAndCap) {
  touch(home() / "Downloads/b.txt", 3000);
  touch(home() / "Downloads/A.txt", 10);
  touch(home() / "Downloads/.hidden");
  fs::create_directories(home() / "Downloads/zeta");
  const auto q = make();
  const Json r = q.list_directory("my downloads");
  EXPECT_EQ(r["path"], (home() / "Downloads").string());
  // Folders come before files, and hidden files are left out. Sizes are whole kilobytes rounded
  // down: 3000 / 1024 is 2.9 and shows as 2, and 10 bytes show as 0.
  EXPECT_EQ(r["entries"], (Json{"📁 zeta", "📄 A.txt  0 KB", "📄 b.txt  2 KB"}));
  // The order is that of the names lower-cased in every script, not just A to Z.
  touch(home() / "Pictures/Éz.png");
  touch(home() / "Pictures/éa.png");
  // Lower-cased, the names compare as "éa" and "éz". By raw bytes the capital É would have come
  // first.
  EXPECT_EQ(q.list_directory("pictures")["entries"], (Json{"📄 éa.png  0 KB", "📄 Éz.png  0 KB"}));

  for (int i = 0; i < 25; ++i) touch(home() / "Music" / ("t" + std::to_string(i)));
  const Json music = q.list_directory("music");
  // 25 entries and the closing note.
  ASSERT_EQ(music["entries"].size(), 26u);
  EXPECT_EQ(music["entries"].back(), "… (showing first 25)");

  fs::create_directories(home() / "ESET");
  EXPECT_EQ(q.list_directory("ESET"), (Json{{"error", "Access to that path is restricted."}}));
  // A name that is no alias is looked up below the home folder.
  EXPECT_EQ(q.list_directory("nothing here")["error"], "Directory not found: " + (home() / "nothing here").string());
  EXPECT_EQ(q.list_directory(std::nullopt)["path"], home().string());
  // The root, like no folder at all, stands for the home folder.
  EXPECT_EQ(q.list_directory("/")["path"], home().string());
}

TEST_F(QueriesTest, RecentLargeAndOldFiles) {
  touch(home() / "new.txt");
  touch(home() / "newer.txt");
  touch(home() / "ancient.bin");
  fs::resize_file(home() / "ancient.bin", 12 * 1048576 + 100000);  // sparse: no real disk use
  age(home() / "new.txt", std::chrono::hours(48));
  age(home() / "newer.txt", std::chrono::hours(1));
  // Aged after the resize, because changing the size would set a new write time.
  age(home() / "ancient.bin", std::chrono::hours(24 * 400));
  const auto q = make();

  const Json recent = q.get_recent_files(std::nullopt, 7);
  // Newest first; the file of 400 days falls outside the 7-day window.
  EXPECT_EQ(recent["results"], (Json{(home() / "newer.txt").string(), (home() / "new.txt").string()}));
  EXPECT_EQ(q.get_recent_files("/etc"), (Json{{"error", "Restricted path."}}));

  const Json large = q.get_large_files(10);
  ASSERT_EQ(large["files"].size(), 1u);
  // 12,682,912 bytes / 1,048,576 is 12.095, rounded to 12.1. Comparing the dumped text shows that
  // no further digits are stored.
  EXPECT_EQ(large["files"][0]["size_mb"].dump(), "12.1");
  EXPECT_EQ(large["total_found"], 1);

  const Json old = q.get_old_files(180);
  ASSERT_EQ(old["files"].size(), 1u);
  EXPECT_EQ(old["files"][0]["name"], "ancient.bin");
  EXPECT_EQ(old["files"][0]["days_old"], 400);
}

TEST_F(QueriesTest, SensitiveFilesByNameAndExtensionOutsideNoise) {
  touch(home() / "aws_credentials.txt");
  touch(home() / "keys/server.PEM");
  // Would match by name, but lies in a folder that the search skips.
  touch(home() / "proj/node_modules/secret.key");
  touch(home() / "notes.txt");
  const Json r = make().get_sensitive_files();
  ASSERT_EQ(r["files"].size(), 2u);
  for (const auto& f : r["files"]) {
    // The extension is given in lower case in the reason, although the file is named "server.PEM".
    EXPECT_EQ(f["reason"], f["name"] == "server.PEM" ? ".pem credential file" : "suspicious filename") << f.dump();
  }
}

TEST_F(QueriesTest, ProcessesFromTheProbe) {
  std::vector<platform::ProcessInfo> list;
  for (int i = 0; i < 30; ++i) list.push_back({"worker" + std::to_string(i), 100 + i, std::int64_t{12345} * 1024});
  list.push_back({"Firefox-bin", 7, 2048});
  probe.processes = list;
  const auto q = make();
  EXPECT_EQ(q.get_running_processes()["processes"].size(), 25u);
  // The filter ignores case, matches part of a name and is returned as typed. The pid is text
  // here, whereas a connection carries it as a number.
  EXPECT_EQ(q.get_running_processes("FIRE"),
            (Json{{"processes", {{{"name", "Firefox-bin"}, {"pid", "7"}, {"mem", "2 K"}}}}, {"filter", "FIRE"}}));
  EXPECT_EQ(q.get_running_processes("worker1")["processes"][0]["mem"], "12,345 K");
  probe.processes = std::unexpected(Error{"no /proc"});
  // A failed probe gives an empty list, not an error.
  EXPECT_EQ(q.get_running_processes()["processes"], Json::array());
}

TEST_F(QueriesTest, ConnectionsAreEstablishedDistinctAndLabelled) {
  probe.processes = std::vector<platform::ProcessInfo>{{"firefox", 42, 1}};
  // Two of the six rows survive: the repeated one, the loopback one, the listening one and the one
  // without a pid are dropped.
  network.connections = std::vector<platform::TcpConnection>{
      {"10.0.0.5:50000", "93.184.216.34:443", "ESTABLISHED", 42},
      {"10.0.0.5:50000", "93.184.216.34:443", "ESTABLISHED", 42},
      {"127.0.0.1:6000", "127.0.0.1:6001", "ESTABLISHED", 42},
      {"10.0.0.5:50001", "10.0.0.9:9999", "ESTABLISHED", 77},
      {"0.0.0.0:22", "0.0.0.0:0", "LISTENING", 1},
      {"10.0.0.5:50002", "10.0.0.9:80", "ESTABLISHED", std::nullopt},
  };
  const Json c = make().get_network_connections()["connections"];
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], (Json{{"proto", "TCP"}, {"local", "10.0.0.5:50000"}, {"remote", "93.184.216.34:443"},
                        {"state", "ESTABLISHED"}, {"pid", 42}, {"process", "firefox"},
                        {"kind_en", "Secure web (HTTPS)"}, {"kind_ja", "暗号化Web (HTTPS)"}}));
  // Pid 77 is not in the process list, so the name becomes "?". The label comes from the remote
  // port, and 9999 has no name of its own.
  EXPECT_EQ(c[1]["process"], "?");
  EXPECT_EQ(c[1]["kind_en"], "TCP port 9999");
  EXPECT_EQ(c[1]["kind_ja"], "TCPポート 9999");
}

TEST_F(QueriesTest, NetworkSystemAndEnvironmentShapes) {
  network.addresses = std::vector<platform::InterfaceAddress>{{"lo", "127.0.0.1"}, {"eth0", "192.168.1.20"}};
  // The memory is shown in whole megabytes: 16,314,392 KB / 1024 is 15,932. The last field has no
  // value, and the answer has no entry for it.
  facts.facts = {"box", "Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "x86_64", std::int64_t{16314392} * 1024,
                 std::nullopt};
  fake.env.vars["USERNAME"] = "tester";
  const auto q = make();
  EXPECT_EQ(q.get_network_info()["ipv4"], (Json{"lo: 127.0.0.1", "eth0: 192.168.1.20"}));
  EXPECT_EQ(q.get_system_info()["info"],
            (Json{{"Host Name", "box"}, {"OS Name", "Debian GNU/Linux 12 (bookworm)"}, {"OS Version", "6.1.0-18-amd64"},
                  {"System Type", "x86_64"}, {"Total Physical Memory", "15,932 MB"}}));
  const Json env = q.get_env_info();
  ASSERT_EQ(env.size(), 12u);
  // The keys keep the order in which they were added; sorted by name, "OneDrive" would come before
  // "USERNAME".
  EXPECT_EQ(env.begin().key(), "USERNAME");
  EXPECT_EQ(env["USERNAME"], "tester");
  // A variable that is not set is listed with an empty value.
  EXPECT_EQ(env["OneDrive"], "");

  network.addresses = std::unexpected(Error{"no interfaces"});
  EXPECT_EQ(q.get_network_info(), (Json{{"ipv4", Json::array()}, {"raw", "(error: no interfaces)"}}));
}

TEST_F(QueriesTest, BrowserCacheSizes) {
  fake.env.vars["XDG_CACHE_HOME"] = (tmp / "cache").string();
  // Multiplied before dividing, so the integers give exactly 1.5 MB.
  touch(tmp / "cache/google-chrome/Default/Cache/data_1", 3 * 1048576 / 2);
  const Json b = make().get_browser_cache_sizes()["browsers"];
  EXPECT_EQ(b, (Json{{"Chrome", {{"detected", true}, {"cache_mb", 1.5}, {"cache_str", "1.5 MB"}}}}));
}

}  // namespace
}  // namespace tavro::assistant
