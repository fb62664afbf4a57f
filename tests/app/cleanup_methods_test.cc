/*
 * Calls the facade's cleanup methods on real files in a temporary home and checks both the answers
 * and what is left on disk. Deleting files and clearing a browser cache take two calls: the first
 * returns a question with a token, the second acts only with that token. The tests also look into
 * api->pending_confirmations(), which shows whether a call spent a token or left it waiting. The
 * last tests cover the removal of empty folders and the protected app keywords, which are written
 * as settings and read back through the facade and files::ProtectedApps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>

#include "app_fixture.h"
#include "files/protected_apps.h"

namespace tavro::app {
namespace {

namespace fs = std::filesystem;

class CleanupMethods : public ::testing::Test, protected AppFixture {
 protected:
  // Makes a file where the cleanup accepts deletions and returns its path. The default of 10 bytes
  // matters to callers that check the freed total.
  fs::path cache_file(const std::string& name, std::size_t size = 10) {
    const fs::path p = home() / ".cache/pip" / name;
    fakes::write_text_file(p, std::string(size, 'x'));
    return p;
  }
};

TEST_F(CleanupMethods, TwoCallDeletionRunsTheFirstCallsPathsOnce) {
  // Blank entries only: the empty result, and no token is issued.
  Json blank = call("cleanup_files", Json::array({Json::array({" ", "", 5})}));
  EXPECT_EQ(blank, Json::parse(R"({"results":[],"totalFreed":0,"totalFreedFmt":"0 B"})"));
  // With nothing left to delete there is nothing to confirm, so a waiting token here would be one
  // that no question belongs to.
  EXPECT_EQ(api->pending_confirmations().size(), 0u);

  const fs::path a = cache_file("a", 100);
  const fs::path b = cache_file("b", 200);
  Json ask = call("cleanup_files", Json::array({Json::array({a.string(), b.string()})}));
  EXPECT_EQ(ask["needs_confirm"], true);
  EXPECT_EQ(ask["count"], 2);
  EXPECT_EQ(ask["msg"], "Permanently delete 2 item(s)? These files cannot be recovered from the Recycle Bin.");
  const std::string token = ask["token"];
  EXPECT_EQ(token.size(), 12u);
  // The first call must only ask, so the file still has to be there.
  EXPECT_TRUE(fs::exists(a));

  // An empty list with the token answers empty and leaves the token waiting.
  call("cleanup_files", Json::array({Json::array(), token}));
  EXPECT_TRUE(api->pending_confirmations().contains(token));

  // The second call's list is not what runs: the first call's paths are.
  const fs::path other = cache_file("other", 7);
  // The list needs an entry, as an empty one would be answered before the token is looked at. Its
  // content is ignored: "other" survives, and the total is 100 + 200 = 300 bytes from the first
  // call's files.
  Json done = call("cleanup_files", Json::array({Json::array({other.string()}), token}));
  EXPECT_EQ(done["ok"], true);
  ASSERT_EQ(done["results"].size(), 2u);
  EXPECT_EQ(done["results"][0]["status"], "deleted");
  EXPECT_EQ(done["totalFreed"], 300);
  EXPECT_EQ(done["totalFreedFmt"], "300 B");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(other));

  Json again = call("cleanup_files", Json::array({Json::array({other.string()}), token}));
  EXPECT_EQ(again["ok"], false);
  // A spent token is refused outright. The answer holds no new question, unlike that of the
  // browser cache method for a token it did not issue.
  EXPECT_EQ(again["needs_confirm"], false);
  EXPECT_EQ(again["msg"], "Confirmation expired. Reselect the items and try again.");
  EXPECT_EQ(again["totalFreed"], 0);
  EXPECT_TRUE(fs::exists(other));
}

// Looking up a token and removing it must be one step. If they were two, both threads could find
// it and both would run the deletion. One round may miss the overlap, so the race is repeated 50
// times.
TEST_F(CleanupMethods, RacingRedemptionsOfOneTokenDeleteOnce) {
  for (int round = 0; round < 50; ++round) {
    const fs::path f = cache_file("race" + std::to_string(round), 5);
    const std::string token = call("cleanup_files", Json::array({Json::array({f.string()})}))["token"];
    std::atomic<int> ran{0};
    std::atomic<int> expired{0};
    // Holds back both threads until they have been created, so that their calls start as close
    // together as possible.
    std::atomic<bool> go{false};
    const auto redeem = [&] {
      while (!go.load()) std::this_thread::yield();
      const CallResult r = api->call("cleanup_files", Json::array({Json::array({f.string()}), token}));
      // The results are looked at only after ok has proved true, because a refused call need not
      // carry the same content. Counting wins and refusals separately also catches a round in
      // which neither thread succeeds.
      if (r.value.value("ok", false) && r.value["results"].size() == 1) ++ran;
      if (r.value.value("msg", "") == "Confirmation expired. Reselect the items and try again.") ++expired;
    };
    std::thread t1(redeem), t2(redeem);
    go.store(true);
    // Both threads use the locals of this round by reference, so they have to end before the
    // counters are read and the round's variables go away.
    t1.join();
    t2.join();
    EXPECT_EQ(ran.load(), 1) << round;
    EXPECT_EQ(expired.load(), 1) << round;
  }
}

TEST_F(CleanupMethods, BrowserCacheChecksRunOnBothCalls) {
  fakes::write_text_file(home() / ".cache/google-chrome/Default/Cache/data_1", std::string(300, 'c'));
  fakes::write_text_file(home() / ".cache/google-chrome/Default/Code Cache/js/x", std::string(12, 'c'));
  fakes::write_text_file(home() / ".cache/microsoft-edge/Default/Cache/e", std::string(5, 'e'));
  Json scanned = call("scan_browser_cache", Json::array());
  // Both cache folders of the profile count: 300 bytes in Cache and 12 in Code Cache make 312.
  // Firefox has no folder here and is therefore absent from the answer, not listed with size zero.
  EXPECT_EQ(scanned["browsers"]["chrome"]["size_bytes"], 312);
  EXPECT_EQ(scanned["browsers"].size(), 2u);
  EXPECT_FALSE(scanned["browsers"].contains("firefox"));

  // Two different refusals: "opera" is not a name the method knows, while "firefox" is known but
  // has nothing on this disk.
  EXPECT_EQ(call("clean_browser_cache", Json::array({"opera"}))["msg"], "Unknown browser.");
  EXPECT_EQ(call("clean_browser_cache", Json::array({"firefox"}))["msg"], "No cache directory found.");
  // The name is trimmed and compared without case, as the question already speaks of "chrome".
  Json ask = call("clean_browser_cache", Json::array({"Chrome "}));
  EXPECT_EQ(ask["needs_confirm"], true);
  EXPECT_EQ(ask["msg"], "Delete 312 B of chrome cache?");
  EXPECT_EQ(ask["size_bytes"], 312);
  const std::string token = ask["token"];
  EXPECT_EQ(token.size(), 36u);

  // While the browser runs, both calls are refused and the token stays waiting.
  platform::ProcessSample chrome;
  chrome.pid = 7;
  chrome.name = "chrome";
  // Replaces the list of running processes with a single one named like the browser. The check for
  // a running browser has to come before the token is redeemed, or the user would lose the
  // confirmation by forgetting to close the browser.
  process_stats.processes = std::vector<platform::ProcessSample>{chrome};
  EXPECT_EQ(call("clean_browser_cache", Json::array({"chrome", token}))["msg"], "Chrome is running — close it first.");
  EXPECT_TRUE(api->pending_confirmations().contains(token));
  // Without this the next call would be refused for the running browser and would never reach the
  // comparison of tokens.
  process_stats.processes = std::vector<platform::ProcessSample>{};

  // A token of another browser is spent on the mismatch.
  EXPECT_EQ(call("clean_browser_cache", Json::array({"edge", token}))["msg"], "Token mismatch.");
  EXPECT_FALSE(api->pending_confirmations().contains(token));
  // The mismatch used up the first token, so a new question is needed before chrome can be
  // cleared.
  const std::string fresh = call("clean_browser_cache", Json::array({"chrome"}))["token"];
  Json done = call("clean_browser_cache", Json::array({"chrome", fresh}));
  // One entry lies under Cache and one under Code Cache. Only the contents go: the Cache folder
  // itself stays, and so does the other browser's data.
  EXPECT_EQ(done["msg"], "Cleared 2 cache entries for chrome.");
  EXPECT_TRUE(fs::exists(home() / ".cache/google-chrome/Default/Cache"));
  EXPECT_FALSE(fs::exists(home() / ".cache/google-chrome/Default/Cache/data_1"));
  EXPECT_TRUE(fs::exists(home() / ".cache/microsoft-edge/Default/Cache/e"));
}

// A method's second call takes only the tokens it issued itself: a token of another action is
// neither run nor spent there and still confirms its own action afterwards.
TEST_F(CleanupMethods, TokensConfirmOnlyTheActionThatIssuedThem) {
  fakes::write_text_file(home() / ".cache/google-chrome/Default/Cache/data_1", std::string(30, 'c'));
  const fs::path temp = cache_file("wheel.tmp");
  fakes::write_text_file(home() / "trash-me.txt", "t");
  // The trash needs an item, otherwise emptying it would have nothing to confirm and would issue
  // no token.
  call("delete_to_recycle_bin", Json::array({(home() / "trash-me.txt").string()}));

  // Three tokens of three actions now wait at the same time, which is what lets each method be
  // tried with the others' tokens.
  const std::string cleanup = call("cleanup_files", Json::array({Json::array({temp.string()})}))["token"];
  const std::string bin = call("empty_recycle_bin", Json::array())["token"];
  const std::string cache = call("clean_browser_cache", Json::array({"chrome"}))["token"];

  // The cache cleaner asks again for a foreign token and clears nothing.
  for (const std::string& foreign : {cleanup, bin}) {
    // A token of another action counts as no token at all, so the answer is a fresh question with
    // a new token. This differs from a token of the same action for another browser, which is
    // answered with "Token mismatch." and spent.
    const Json r = call("clean_browser_cache", Json::array({"chrome", foreign}));
    EXPECT_EQ(r["needs_confirm"], true) << foreign;
    EXPECT_NE(r["token"], foreign);
  }
  EXPECT_TRUE(fs::exists(home() / ".cache/google-chrome/Default/Cache/data_1"));
  // The file cleanup and the trash refuse foreign tokens as expired and run nothing.
  EXPECT_EQ(call("cleanup_files", Json::array({Json::array({temp.string()}), bin}))["msg"],
            "Confirmation expired. Reselect the items and try again.");
  EXPECT_EQ(call("cleanup_files", Json::array({Json::array({temp.string()}), cache}))["ok"], false);
  EXPECT_EQ(call("empty_recycle_bin", Json::array({cleanup}))["msg"], "Confirmation expired. Try again.");
  EXPECT_EQ(call("get_recycle_bin", Json::array())["items"], 1);
  EXPECT_TRUE(fs::exists(temp));
  // The refusals above must not have used up the tokens, since the steps below redeem all three.
  for (const std::string& t : {cleanup, bin, cache}) EXPECT_TRUE(api->pending_confirmations().contains(t)) << t;

  // Each still confirms its own action.
  EXPECT_EQ(call("clean_browser_cache", Json::array({"chrome", cache}))["msg"], "Cleared 1 cache entries for chrome.");
  EXPECT_FALSE(fs::exists(home() / ".cache/google-chrome/Default/Cache/data_1"));
  EXPECT_EQ(call("empty_recycle_bin", Json::array({bin}))["msg"], "Recycle Bin emptied.");
  const Json cleaned = call("cleanup_files", Json::array({Json::array({temp.string()}), cleanup}));
  // Exactly the 10 bytes that cache_file writes by default.
  EXPECT_EQ(cleaned["totalFreed"], 10);
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(CleanupMethods, EmptyFoldersOnlyAndNeverRoots) {
  fs::create_directories(home() / "Projects/empty");
  fakes::write_text_file(home() / "Projects/hidden-only/.keep", "");
  fs::create_directories(dir.path() / "elsewhere/empty");
  Json r = call("remove_empty_folders",
                Json::array({Json::array({(home() / "Projects/empty").string(), (home() / "Projects/hidden-only").string(),
                                          (dir.path() / "elsewhere/empty").string(), home().string(), "/mnt",
                                          (home() / "missing").string(), "", "  ", 7})}));
  // Of the nine entries only Projects/empty goes. A folder with just a hidden file is not empty,
  // and "elsewhere/empty" shows that being empty is not enough: the place has to be allowed too.
  EXPECT_EQ(r["removed"], 1);
  EXPECT_EQ(r["failed"], 8);  // blank and non-text entries name no folder: failed too
  EXPECT_FALSE(fs::exists(home() / "Projects/empty"));
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere/empty"));
}

TEST_F(CleanupMethods, ProtectedAppsKeepTheFloor) {
  // An entry may hold several keywords separated by semicolons. They are split, trimmed and put in
  // lower case, then blanks and repeats are dropped: "Ekrn; Optima", " " and "ekrn" leave ekrn and
  // optima, which are stored joined by a comma.
  Json set = call("set_protected_apps", Json::array({"FALSE-ish", Json::array({"Ekrn; Optima", " ", "ekrn"})}));
  EXPECT_EQ(set["config"]["extras"], Json::array({"ekrn", "optima"}));
  EXPECT_EQ(db->get_setting("protected_apps_extra").value(), "ekrn,optima");
  EXPECT_EQ(set["config"]["defaults_on"], true);  // a non-empty text is true
  // Without a second argument the extras are cleared, not kept. The loop below depends on it,
  // since "ekrn" was one of them.
  call("set_protected_apps", Json::array({false}));
  Json config = call("get_protected_apps", Json::array());
  EXPECT_EQ(config["defaults_on"], false);
  EXPECT_EQ(config["extras"], Json::array());
  EXPECT_EQ(config["defaults"].size(), 11u);
  const auto& critical = config["critical"];
  for (const char* floor : {"system", "svchost", "xorg", "dbus", "pipewire", "tavro"})
    EXPECT_NE(std::find(critical.begin(), critical.end(), floor), critical.end()) << floor;
  EXPECT_TRUE(std::is_sorted(critical.begin(), critical.end()));

  // Only the text "false", in any case, leaves the IT defaults out; they stay listed.
  const struct {
    const char* stored;
    bool on;
  } cases[] = {{"FALSE", false}, {"false", false}, {"", true}, {" false", true}, {"0", true}, {"no", true}};
  // Made once before the loop and used for every case, so it has to read the settings at each
  // question and must not keep the values it first saw.
  const files::ProtectedApps live(*db);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Written straight into the database, because set_protected_apps would turn the value into its
    // own form and texts such as " false" could not be tried.
    ASSERT_TRUE(db->set_setting("protected_apps_defaults", cases[i].stored)) << i;
    config = call("get_protected_apps", Json::array());
    EXPECT_EQ(config["defaults_on"], cases[i].on) << i;
    EXPECT_EQ(config["defaults"].size(), 11u) << i;
    const auto keywords = live.get_protected_keywords();
    ASSERT_TRUE(keywords) << i;
    // The extras are empty by now, so "ekrn" can only come from the defaults and shows whether
    // they are in force.
    EXPECT_EQ(std::count(keywords->begin(), keywords->end(), "ekrn"), cases[i].on ? 1 : 0) << i;
    EXPECT_EQ(std::count(keywords->begin(), keywords->end(), "svchost"), 1) << i;  // the floor stays
  }

  // Keywords and names are compared without case in every script, not only in ASCII, and
  // the spaces of Japanese input are trimmed like blanks.
  set = call("set_protected_apps", Json::array({true, Json::array({"ÄRZTE; Şifre", "\u3000Optima\u00a0"})}));
  EXPECT_EQ(set["config"]["extras"], Json::array({"ärzte", "şifre", "optima"}));
  EXPECT_EQ(db->get_setting("protected_apps_extra").value(), "ärzte,şifre,optima");
  for (const char* name : {"Ärzte-Liste.pdf", "ärzte.txt", "ŞIFRE-Manager"}) {
    const auto guarded = live.is_protected(name);
    ASSERT_TRUE(guarded) << name;
    EXPECT_TRUE(*guarded) << name;
  }
}

}  // namespace
}  // namespace tavro::app
