/*
 * Checks the assistant's side of the bridge: stored memories, chat commands, the quick chat
 * setting and the context text. The steps inside a test build on each other, since they share one
 * database, so counts depend on what was added or removed before. Settings are read both through
 * the bridge and from the database, and the context text from agent_context.txt in the data
 * folder. The warm-up test swaps in an API with a counting inventory, and the desktop test runs a
 * DesktopShell over a fake desktop that is drained before its windows are inspected.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/desktop_shell.h"
#include "app_fixture.h"
#include "fakes/fake_desktop.h"
#include "scan/scan_service.h"

namespace tavro::app {
namespace {

// An unanswered call is reported with its method name, but the test goes on with whatever value
// came back.
Json assistant_call(AppFixture& f, const std::string& method, const Json& args = Json::array()) {
  const CallResult r = f.api->call(method, args);
  EXPECT_TRUE(r.ok) << method << ": " << r.error;
  return r.value;
}

// The content is converted to a string implicitly, which throws if the answer has no text there.
std::string assistant_chat(AppFixture& f, const std::string& message) { return assistant_call(f, "chat", {message})["content"]; }

TEST(AssistantMethods, MemoryPageMethods) {
  AppFixture f;
  EXPECT_EQ(assistant_call(f, "memory_count"), 0);
  const Json added = assistant_call(f, "memory_add", {"Uses Chrome daily..."});
  EXPECT_GT(added["id"].get<std::int64_t>(), 0);
  // A blank fact answers id 0 and is not stored; the two rows expected below depend on that.
  EXPECT_EQ(assistant_call(f, "memory_add", {"   "}), (Json{{"id", 0}}));
  assistant_call(f, "memory_add", {"user plays valorant", nullptr, "observed"});
  const Json rows = assistant_call(f, "memory_list");
  ASSERT_EQ(rows.size(), 2u);
  // No category was given for the Chrome fact, yet this filter finds it, so memory_add assigns one
  // itself. The source defaults to "explicit" in the same way.
  EXPECT_EQ(assistant_call(f, "memory_list", {50, "apps"}).size(), 1u);
  EXPECT_EQ(assistant_call(f, "memory_list", {50, "apps"})[0]["source"], "explicit");
  // A number removes by id and a text removes by match, ignoring case: "VALORANT" finds "user
  // plays valorant".
  EXPECT_EQ(assistant_call(f, "memory_forget", Json::array({added["id"]})), (Json{{"removed", 1}}));
  EXPECT_EQ(assistant_call(f, "memory_forget", {"VALORANT"}), (Json{{"removed", 1}}));
  assistant_call(f, "memory_add", {"user is a engineer"});
  // One row is left and it is not about games, so this removes 0 and clearing without a category
  // removes 1.
  EXPECT_EQ(assistant_call(f, "memory_clear", {"games"}), (Json{{"removed", 0}}));
  EXPECT_EQ(assistant_call(f, "memory_clear"), (Json{{"removed", 1}}));
  EXPECT_FALSE(f.api->call("memory_add", Json::array()).ok) << "a fact is required";

  EXPECT_EQ(assistant_call(f, "memory_get_enabled"), true);
  // The answer true means the setting was saved; it is not the new value, which is false here.
  EXPECT_EQ(assistant_call(f, "memory_set_enabled", {false}), true);
  EXPECT_EQ(*f.db->get_setting("memory_enabled"), "false");
  EXPECT_EQ(assistant_call(f, "memory_get_enabled"), false);
}

TEST(AssistantMethods, ChatRemembersRecallsAndForgets) {
  AppFixture f;
  EXPECT_EQ(assistant_chat(f, "what do you remember about me"),
            "I don't have any memories yet. Tell me something with \"remember that …\".");
  EXPECT_EQ(assistant_chat(f, "remember that I play Valorant"), "Got it — I'll remember: user plays Valorant.");
  // A plain statement about oneself is remembered without the words "remember that".
  EXPECT_EQ(assistant_chat(f, "I'm an engineer"), "Got it — I'll remember: user is a engineer.");
  // Index 0 is the later of the two facts, the same order as in the chat's list below.
  EXPECT_EQ(assistant_call(f, "memory_list")[0]["category"], "role");
  EXPECT_EQ(assistant_chat(f, "what do you remember about me"),
            "Here's what I remember about you:\n• user is a engineer\n• user plays Valorant");
  EXPECT_EQ(assistant_chat(f, "forget that I play valorant"), "Done — removed 1 memory matching \"user plays valorant\".");
  EXPECT_EQ(assistant_chat(f, "forget that I play valorant"), "I don't have a memory matching \"user plays valorant\".");
}

TEST(AssistantMethods, QuickChatSettingAndContextFile) {
  AppFixture f;
  EXPECT_EQ(assistant_call(f, "get_chat_float_enabled"), true);
  EXPECT_EQ(assistant_call(f, "set_chat_float_enabled", {false}), true);
  // This setting is stored as "0" or "1", unlike memory_enabled, which is stored as "false".
  EXPECT_EQ(*f.db->get_setting("chat_float_enabled"), "0");
  EXPECT_EQ(assistant_call(f, "get_chat_float_enabled"), false);
  EXPECT_EQ(assistant_call(f, "set_chat_float_enabled", {true}), true);
  EXPECT_EQ(*f.db->get_setting("chat_float_enabled"), "1");
  // Without a window (browser mode) quick chat still answers true.
  EXPECT_EQ(assistant_call(f, "open_chat_popup"), true);
  EXPECT_EQ(assistant_chat(f, "minimize window"), "Tavro is running in your browser here, so there is no app window to minimize.");

  // The context text was built at start-up and is in the data folder.
  std::ifstream in(f.paths.data / "agent_context.txt");
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.starts_with("[APP] Dovrakel — local Linux desktop utility.")) << text;
  EXPECT_NE(text.find("\n[MACHINE] "), std::string::npos);
}

// Opens the file anew on each call, so a test can compare it before and after a change; a missing
// file gives empty text.
std::string assistant_context_file(AppFixture& f) {
  std::ifstream in(f.paths.data / "agent_context.txt");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(AssistantMethods, AFinishedScanRebuildsTheContextText) {
  AppFixture f;
  EXPECT_EQ(assistant_context_file(f).find("[LAST SCAN]"), std::string::npos);
  ASSERT_TRUE(f.api->call("start_scan", {true}).ok);
  // start_scan may answer while the scan is still running; without this wait the old text could be
  // read.
  f.api->scans().wait_idle();
  const std::string text = assistant_context_file(f);
  const auto at = text.find("\n[LAST SCAN] score:");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find("  RAM_used:?%  issues:", at), std::string::npos);
}

// An inventory that counts its hardware readings and has nothing to report.
class CountingInventory final : public platform::InventorySource {
 public:
  // Counts the attempt and then fails, so the test also covers a machine that cannot report its
  // hardware.
  Result<platform::HardwareInventory> read_hardware() const override {
    ++hardware_reads;
    return std::unexpected(Error{"no hardware here"});
  }
  Result<std::vector<platform::ScheduledTask>> scheduled_tasks() const override { return none(); }
  Result<std::vector<platform::InstalledPackage>> installed_since(std::chrono::system_clock::time_point) const override {
    return none();
  }
  Result<platform::UpdateState> update_state() const override { return none(); }
  Result<std::vector<platform::BootDuration>> boot_times() const override { return none(); }
  Result<std::vector<platform::DriveHealth>> drive_health() const override { return none(); }
  // Mutable because the reading method is const, and atomic because the warm-up may read on
  // another thread while the test polls.
  mutable std::atomic<int> hardware_reads{0};

 private:
  // An unexpected Error converts to a Result of any value type, so one helper serves all these
  // methods.
  static std::unexpected<Error> none() { return std::unexpected(Error{"none"}); }
};

TEST(AssistantMethods, TheWarmUpReadsTheHardwareAndTheAdvisorsSpecs) {
  AppFixture f;
  CountingInventory inventory;
  // The fixture's API is destroyed first, so two of them never work on the same database and
  // services at once.
  f.api.reset();
  AppServices services{f.os.services, *f.db,   f.paths,   f.probe,   f.autostart, f.ownership, f.metrics,
                       f.process_stats, f.notifier, f.network, f.facts, f.launch, f.hardware, closed_model_server()};
  services.inventory = &inventory;
  f.api = std::make_unique<AgentAPI>(std::move(services));
  struct Quiet final : PushTarget {
    void push(std::string_view, const std::optional<Json>&) override {}
    void open_address(const std::string&, const std::filesystem::path&) override {}
  } window;
  EXPECT_EQ(inventory.hardware_reads.load(), 0);
  // Taken before the window is set, because building the API may already have read the specs; only
  // a rise above this number counts.
  const int spec_reads_before = f.hardware.reads();
  f.api->set_window(&window);
  // The warm-up starts 8 s after the window: wait for it with room to spare on a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // Goes on waiting until both readings have happened or the deadline passes; one alone is not
  // enough.
  while ((inventory.hardware_reads.load() == 0 || f.hardware.reads() == spec_reads_before) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(inventory.hardware_reads.load(), 1) << "the hardware query runs once";
  EXPECT_GT(f.hardware.reads(), spec_reads_before) << "the advisor's machine specs are read";
  // The window is declared after the fixture and is destroyed before it, so the API has to let go
  // of it here.
  f.api->set_window(nullptr);
}

TEST(AssistantMethods, DesktopQuickChatAndMinimise) {
  AppFixture f;
  fakes::FakeDesktop desktop;
  desktop.tray_host = true;
  DesktopShell shell(desktop, *f.api, *f.db, {"<main/>", "<hud/>"}, false);
  shell.start();
  desktop.drain();
  fakes::FakeWebWindow& main = *desktop.windows.at(0);

  EXPECT_EQ(assistant_chat(f, "minimize the window"), "Window minimized.");
  // The chat has already answered; draining gives the desktop its turn before the window state is
  // read.
  desktop.drain();
  EXPECT_TRUE(main.minimized);

  desktop.tray_items.at(2).action();  // "Quick Chat"
  desktop.drain();
  EXPECT_FALSE(main.minimized);
  EXPECT_TRUE(main.visible());
  EXPECT_EQ(main.scripts.back(), R"(showPage("assistant"))");

  // Hidden this time, not minimized: quick chat has to bring the window back from either state.
  main.hide();
  EXPECT_EQ(assistant_call(f, "open_chat_popup"), true);
  desktop.drain();
  EXPECT_TRUE(main.visible());
  EXPECT_EQ(main.scripts.back(), R"(showPage("assistant"))");
  shell.quit_all();
  // After quitting, the answer is the one given when no shell was ever started.
  EXPECT_EQ(assistant_chat(f, "minimize window"), "Tavro is running in your browser here, so there is no app window to minimize.");
}

}  // namespace
}  // namespace tavro::app
