/*
 * Drives the AgentAPI bridge in-process through AppFixture, which joins a real database file to
 * fake platform services. Calls go in as a method name and a JSON argument array, and come back as
 * a CallResult: its ok says whether the call was answered, while an action that refuses or fails
 * says so inside value, as ok false with a msg. Pushes travel the other way, from _js() to the
 * PushTarget given to set_window(). Confirmation tokens are issued directly on
 * pending_confirmations() and redeemed through confirm_action, so both ends work on the same
 * store.
 */
#include "app/agent_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <thread>

#include "app_fixture.h"
#include "base/error_log.h"
#include "base/file_text.h"

namespace tavro::app {
namespace {

// Keeps each push as the text push_script() builds, so name, argument encoding and order are
// compared in one list.
struct RecordingTarget final : PushTarget {
  std::vector<std::string> scripts;
  void push(std::string_view f, const std::optional<Json>& a) override { scripts.push_back(push_script(f, a)); }
  void open_address(const std::string& uri, const std::filesystem::path&) override { scripts.push_back("open " + uri); }
};

// Stands for a window that fails during delivery; the exception must not get out of _js().
struct ThrowingTarget final : PushTarget {
  void push(std::string_view, const std::optional<Json>&) override { throw std::runtime_error("page closed"); }
  void open_address(const std::string&, const std::filesystem::path&) override {}
};

TEST(AgentApi, PushesAreDroppedBeforeTheWindowIsSetAndWhenUndeliverable) {
  AppFixture f;
  RecordingTarget target;
  f.api->_js("showPage", Json("assistant"));  // no window yet: nothing happens
  f.api->set_window(&target);
  f.api->_js("showPage", Json("assistant"));
  // A push without an argument becomes a call with empty parentheses, not one that passes null.
  f.api->_js("onScanStart");
  f.api->_js("onScanDone", Json{{"score", 80}, {"label", "良い"}});
  // Three entries for four pushes: had the first one been queued until set_window(), showPage
  // would appear twice.
  EXPECT_EQ(target.scripts, (std::vector<std::string>{R"(showPage("assistant"))", "onScanStart()",
                                                      R"(onScanDone({"score":80,"label":"良い"}))"}));
  ThrowingTarget broken;
  f.api->set_window(&broken);
  EXPECT_NO_THROW(f.api->_js("onScanStart"));
}

TEST(AgentApi, CallsRunOnWorkerThreadsAndAreAllAnswered) {
  AppFixture f;
  const auto caller = std::this_thread::get_id();
  // The callbacks run later and write to these locals by reference, so the test has to wait on
  // both futures before it returns.
  std::promise<CallResult> unknown, settings;
  f.api->call_async("no_such_method", Json::array(), [&](CallResult r) { unknown.set_value(std::move(r)); });
  std::thread::id worker;
  f.api->call_async("get_settings", Json::array(), [&](CallResult r) {
    // Written before set_value() and read after get(), so the promise orders the two threads and
    // no lock is needed.
    worker = std::this_thread::get_id();
    settings.set_value(std::move(r));
  });
  const CallResult u = unknown.get_future().get();
  EXPECT_FALSE(u.ok);
  // An unknown method still gets its callback, with ok false and the name in the error.
  EXPECT_EQ(u.error, "Unknown method: no_such_method");
  const CallResult s = settings.get_future().get();
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_NE(worker, caller);
}

TEST(AgentApi, ConfirmActionRedeemsATokenOnceEvenWhenTwoCallsRace) {
  AppFixture f;
  // Each round issues a new token, which gives the race twenty chances to show.
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> runs{0};
    const std::string token = f.api->pending_confirmations().issue_short([&] {
      ++runs;
      return Json{{"ok", true}, {"deleted", 3}};
    });
    ASSERT_EQ(token.size(), 12u);
    // Neither thread passes the barrier alone; without it the first call could finish before the
    // second thread exists.
    std::barrier start(2);
    // Each thread writes its own slot and both are joined before the slots are read.
    CallResult results[2];
    std::thread racers[2];
    for (int i = 0; i < 2; ++i)
      racers[i] = std::thread([&, i] {
        start.arrive_and_wait();
        results[i] = f.api->call("confirm_action", {token});
      });
    for (auto& t : racers) t.join();
    EXPECT_EQ(runs.load(), 1) << "round " << round;
    int winners = 0;
    for (const CallResult& r : results) {
      ASSERT_TRUE(r.ok);
      // The loser's call is answered too, so r.ok cannot tell the two apart; only value can.
      if (r.value == Json{{"ok", true}, {"deleted", 3}}) {
        ++winners;
      } else {
        EXPECT_EQ(r.value, (Json{{"ok", false}, {"msg", "Action expired or not found."}}));
      }
    }
    EXPECT_EQ(winners, 1) << "round " << round;
  }
}

TEST(AgentApi, ConfirmActionResults) {
  AppFixture f;
  auto& pending = f.api->pending_confirmations();
  // The return type is spelled out because a lambda that only throws would be deduced as returning
  // void.
  const std::string failing = pending.issue_short([]() -> Json { throw std::runtime_error("file is locked"); });
  // The exception text becomes the msg of an answered call.
  EXPECT_EQ(f.api->call("confirm_action", {failing}).value, (Json{{"ok", false}, {"msg", "file is locked"}}));
  // Used up even though the action failed.
  EXPECT_EQ(f.api->call("confirm_action", {failing}).value["msg"], "Action expired or not found.");

  const std::string cache = pending.issue_uuid({"clean_cache", "chrome", {"/c"}});
  EXPECT_EQ(cache.size(), 36u);
  // In the UUID text form the third group starts at 8 + 1 + 4 + 1 = 14, and its first digit is the
  // version, here 4.
  EXPECT_EQ(cache[14], '4');
  EXPECT_FALSE(f.api->call("confirm_action", {cache}).value["ok"].get<bool>());
  // Redeeming removes the token from the store even though the answer was ok false.
  EXPECT_FALSE(pending.contains(cache));

  EXPECT_EQ(f.api->call("confirm_action", {"never-issued"}).value["msg"], "Action expired or not found.");
}

TEST(AgentApi, TheModelServerIsOfflineWhenNothingListens) {
  AppFixture f;
  // The fixture points the model server at a port that refuses connections; that must become a
  // status value, not a failed call.
  const CallResult r = f.api->call("get_ai_status", Json::array());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, (Json{{"status", "offline"}}));
}

TEST(AgentApi, TokensAreFreshAndATokenFromAnEarlierRunIsUnknown) {
  std::string earlier;
  {
    // The inner scope ends this API and its token store before the second one starts, as a restart
    // would.
    AppFixture first;
    earlier = first.api->pending_confirmations().issue_short([] { return Json{{"ok", true}}; });
    EXPECT_NE(earlier, first.api->pending_confirmations().issue_short([] { return Json{{"ok", true}}; }));
  }
  AppFixture restarted;
  EXPECT_EQ(restarted.api->call("confirm_action", {earlier}).value["msg"], "Action expired or not found.");
}

}  // namespace
}  // namespace tavro::app

namespace tavro::app {
namespace {

TEST(AgentApi, TheChatAnswersThroughTheBridge) {
  AppFixture f;
  const CallResult hello = f.api->call("chat", {"hello"});
  ASSERT_TRUE(hello.ok) << hello.error;
  EXPECT_EQ(hello.value["type"], "text");
  EXPECT_TRUE(hello.value["content"].get<std::string>().starts_with("Hey! I'm Tavro")) << hello.value;
  // The second argument selects the language of the answer.
  EXPECT_TRUE(f.api->call("chat", {"hello", "ja"}).value["content"].get<std::string>().starts_with("こんにちは！"));
  // Spaces alone count as an empty message and give an error entry inside an answered call.
  EXPECT_EQ(f.api->call("chat", {"   "}).value, (Json{{"type", "error"}, {"content", "Please type a message."}}));
  EXPECT_EQ(f.api->call("open_path", {"/etc/passwd"}).value["msg"], "Access to that path is restricted.");
}

}  // namespace
}  // namespace tavro::app

namespace tavro::app {
namespace {

TEST(AgentApi, OpenPathRefusesANameWithANulByte) {
  AppFixture f;
  const auto home = f.os.env.home_dir;
  fakes::write_text_file(home / "notes.txt", "notes");
  // The NUL is added as a counted string, since a plain literal would end there. Cut at the NUL,
  // the name is the existing notes.txt, so opening it would succeed.
  const std::string path = (home / "notes.txt").string() + std::string(1, '\0') + ".sh";
  const CallResult r = f.api->call("open_path", Json::array({path}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, (Json{{"ok", false}, {"msg", "A path cannot contain a NUL character."}}));
  // The message alone would not prove that nothing was launched, so both records of the fake are
  // checked.
  EXPECT_TRUE(f.launch.uris.empty());
  EXPECT_TRUE(f.launch.shown.empty());
}

// The system sees a path only up to its NUL: a file method given one must act on nothing,
// not on the shorter path it names.
TEST(AgentApi, FileMethodsGivenAPathWithANulByteLeaveEveryFileInPlace) {
  AppFixture f;
  namespace fs = std::filesystem;
  const fs::path home = f.os.env.home_dir;
  const fs::path downloads = home / "Downloads";
  const fs::path report = downloads / "report.pdf", song = downloads / "song.mp3", blob = home / ".cache/pip/blob";
  const fs::path empty = downloads / "old";
  // Every target exists, so a method that used the shortened path would change something the final
  // checks can see.
  for (const fs::path& p : {report, song, blob}) fakes::write_text_file(p, "data");
  fs::create_directories(empty);
  const std::string nul(1, '\0');
  const Json refused = "A path cannot contain a NUL character.";
  // Uses EXPECT because an ASSERT cannot return from a function that yields a value.
  auto call = [&](const std::string& method, const Json& args) {
    const CallResult r = f.api->call(method, args);
    EXPECT_TRUE(r.ok) << method << ": " << r.error;
    return r.value;
  };

  EXPECT_EQ(call("delete_to_recycle_bin", {report.string() + nul + ".txt"}), (Json{{"ok", false}, {"msg", refused}}));

  // The first call carries no token and only asks for confirmation; the second repeats the list
  // with the token. The outer array is explicit because a brace list around a single Json value
  // may copy it instead of wrapping it.
  Json ask = call("cleanup_files", Json::array({Json::array({blob.string() + nul + "x"})}));
  ASSERT_EQ(ask["needs_confirm"], true);
  Json cleaned = call("cleanup_files", {Json::array({blob.string() + nul + "x"}), ask["token"]});
  ASSERT_EQ(cleaned["results"].size(), 1u);
  EXPECT_EQ(cleaned["results"][0]["status"], "failed");
  EXPECT_EQ(cleaned["results"][0]["error"], refused);
  EXPECT_EQ(cleaned["totalFreed"], 0);

  EXPECT_EQ(call("remove_empty_folders", Json::array({Json::array({empty.string() + nul + "x"})})),
            (Json{{"removed", 0}, {"failed", 1}}));

  // A bad name in the file list counts as one failed item, while a bad folder refuses the whole
  // request before any item is counted.
  Json one_file = call("apply_organize", {downloads.string(), "Audio", Json::array({song.string() + nul + "x"})});
  EXPECT_EQ(one_file["moved"], 0);
  EXPECT_EQ(one_file["failed"], 1);
  Json whole_folder = call("apply_organize", {downloads.string() + nul + "x", "Audio", Json::array({song.string()})});
  EXPECT_EQ(whole_folder, (Json{{"moved", 0}, {"failed", 0}, {"errors", Json::array({refused})}}));

  // Here the NUL is the last character, so the cut name would be exactly the Downloads folder.
  EXPECT_EQ(call("scan_organize", {downloads.string() + nul}), (Json{{"error", refused}, {"categories", Json::object()}}));
  // Cut at the NUL, the folder's own log would be the file itself.
  EXPECT_EQ(call("get_organize_history", {report.string() + nul + "x"}),
            (Json{{"sessions", Json::array()}, {"error", refused}}));
  EXPECT_EQ(call("undo_organize", {report.string() + nul + "x"}), (Json{{"ok", false}, {"msg", refused}}));
  Json sizes = call("get_folder_sizes", {home.string() + nul + "x"});
  EXPECT_EQ(sizes["ok"], false);
  EXPECT_EQ(sizes["folders"], Json::array());

  // The disk has the last word: an answer could report a refusal after the file had already gone.
  for (const fs::path& p : {report, song, blob, empty}) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_FALSE(fs::exists(downloads / "Audio/song.mp3"));
  EXPECT_EQ(read_file_text(report), "data");
}

TEST(AgentApi, ANotificationShowsItsTextsWithoutQuotes) {
  AppFixture f;
  // Single quotes go as well as double ones, and so does the apostrophe in "Don't".
  f.api->_show_notification("\"Tavro\" says", "Don't close 'Report \"May\"' yet");
  const auto shown = f.notifier.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Tavro says");
  EXPECT_EQ(shown[0].message, "Dont close Report May yet");
}

TEST(AgentApi, AMissingNotificationServiceIsLoggedOncePerRun) {
  AppFixture f;
  const auto log = f.dir / "error.log";
  set_error_log_file(log);
  f.notifier.available = false;
  for (int i = 0; i < 3; ++i) f.api->_show_notification("Scan complete", "Score 80");
  // The log setting is not part of the fixture and would outlast it, so it is reset before the
  // temporary folder goes.
  set_error_log_file({});
  // A log that was never written reads as empty text and gives a count of 0, not a crash.
  const std::string text = read_file_text(log).value_or("");
  size_t count = 0;
  for (size_t at = text.find("Notifications are not shown"); at != std::string::npos;
       at = text.find("Notifications are not shown", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << text;
}

}  // namespace
}  // namespace tavro::app
