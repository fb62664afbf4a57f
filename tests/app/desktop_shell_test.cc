/*
 * Runs the desktop shell against a fake desktop that records windows, tray items, scripts and
 * posted work. Starting the shell creates the main window and the HUD, and a test then acts as the
 * user or the page through show(), request_close(), on_message() or a tray action. Much of the
 * shell's reaction is posted to the event loop, so tests call drain() before they look at the
 * result. The last part swaps the HUD page for a natively drawn window and checks that closing and
 * toggling behave the same way.
 */
#include "app/desktop_shell.h"

#include <gtest/gtest.h>

#include <future>

#include "app_fixture.h"
#include "fakes/fake_desktop.h"
#include "platform/hud_view.h"

namespace tavro::app {
namespace {

// Starts a shell on top of the facade and database of AppFixture, which as the base is built
// first. The shell is declared after the desktop it refers to, so it is destroyed before it.
struct ShellFixture : AppFixture {
  fakes::FakeDesktop desktop;
  std::unique_ptr<DesktopShell> shell;
  // Borrowed pointers to the windows listed by the desktop, valid only as long as those are.
  fakes::FakeWebWindow* main = nullptr;
  fakes::FakeWebWindow* hud = nullptr;

  explicit ShellFixture(bool tray_host = false, bool launcher_host = false) {
    // Both hosts have to be set before start(), which is when the shell sets up its tray and
    // launcher.
    desktop.tray_host = tray_host;
    desktop.launcher_host = launcher_host;
    shell = std::make_unique<DesktopShell>(desktop, *api, *db, DesktopShell::Pages{"<main/>", "<hud/>"}, false);
    shell->start();
    // Relies on the order of creation, main window first and HUD second. at() throws if one is
    // missing, so a test cannot go on with a bad pointer.
    main = desktop.windows.at(0);
    hud = desktop.windows.at(1);
  }
};

TEST(DesktopShell, CreatesTheMainWindowShownAndTheHudHiddenSharingItsProcess) {
  ShellFixture f;
  EXPECT_EQ(f.main->spec.title, "Tavro");
  EXPECT_EQ(f.main->spec.width, 1100);
  EXPECT_EQ(f.main->spec.height, 720);
  EXPECT_EQ(f.main->spec.min_width, 900);
  EXPECT_EQ(f.main->spec.min_height, 580);
  EXPECT_TRUE(f.main->spec.resizable);
  EXPECT_EQ(f.main->spec.background, "#0B1120");
  EXPECT_TRUE(f.main->visible());
  EXPECT_EQ(f.hud->spec.title, "Tavro Monitor");
  EXPECT_EQ(f.hud->spec.width, 400);
  EXPECT_EQ(f.hud->spec.height, 530);
  EXPECT_FALSE(f.hud->spec.resizable);
  EXPECT_EQ(f.hud->spec.background, "#0D1117");
  EXPECT_FALSE(f.hud->visible());
  EXPECT_EQ(f.hud->spec.share_process_with, f.main);
  // The windows share a process but not a message channel, since the calls of each page are
  // answered by a different facade.
  EXPECT_NE(f.hud->spec.channel, f.main->spec.channel);
  // The HUD is hidden again after 1.5 s; the launcher's window is made on the next turn.
  EXPECT_EQ(f.desktop.pending_delays(), (std::vector<unsigned>{1500, 0}));
}

TEST(DesktopShell, CloseToTrayFollowsTheSettingExactly) {
  {
    ShellFixture f;  // default "true": hidden, not closed
    f.main->request_close();
    EXPECT_FALSE(f.main->destroyed());
    EXPECT_FALSE(f.main->visible());
    EXPECT_TRUE(f.desktop.running);
    // A request to show the window is posted, not carried out at once, so the loop has to turn
    // before the window is visible.
    f.shell->handle_request("show");
    f.desktop.drain();
    EXPECT_TRUE(f.main->visible());
  }
  // Only the exact text "true" keeps the program in the tray. "TRUE" and the empty text close it
  // just as "false" does.
  for (const char* value : {"false", "TRUE", "", "yes"}) {
    ShellFixture f;
    ASSERT_TRUE(f.db->set_setting("tray_on_close", value));
    f.main->request_close();
    EXPECT_TRUE(f.main->destroyed()) << value;
    EXPECT_FALSE(f.desktop.running) << "quit-all ends the loop although the HUD still exists: " << value;
    EXPECT_FALSE(f.hud->destroyed());
  }
}

TEST(DesktopShell, TheHudIsPlacedTopRightKeptAboveAndToldToPollWhenShownAndToStopWhenClosed) {
  ShellFixture f;
  // Draining also runs the delayed work, both what show() queued and the hiding left over from the
  // start. That is why the HUD is placed and told to poll, yet ends up hidden.
  f.hud->show();
  f.desktop.drain();
  EXPECT_TRUE(f.hud->keep_above);
  // On a screen 1920 wide, a HUD of 400 with a margin of 16 starts at x = 1504.
  EXPECT_EQ(f.hud->x, 1920 - 400 - 16);
  EXPECT_EQ(f.hud->y, 16);
  EXPECT_EQ(f.hud->scripts, std::vector<std::string>{"_hudPollStart()"});
  EXPECT_FALSE(f.hud->visible()) << "hidden again 1.5 s after start";
  // The hiding from the start has already run, so this time only the close request can be what
  // hides the window.
  f.hud->show();
  f.hud->request_close();
  f.desktop.drain();
  EXPECT_FALSE(f.hud->destroyed());
  EXPECT_FALSE(f.hud->visible());
  EXPECT_EQ(f.hud->scripts.back(), "_hudPollStop()");
}

TEST(DesktopShell, TrayMenuHasTheFiveItemsAndASeparatorInOrder) {
  ShellFixture f(/*tray_host=*/true);
  std::vector<std::string> labels;
  // The separator is the entry with an empty label. It takes index 4, which puts "Quit" at index
  // 5.
  for (const auto& item : f.desktop.tray_items) labels.push_back(item.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Open Dovrakel", "Open Assistant", "Quick Chat", "Run Full Scan", "",
                                              "Quit"}));
  // Hidden first, so that the visible window afterwards is the work of the menu item.
  f.main->hide();
  f.desktop.tray_items[1].action();  // "Open Assistant"
  f.desktop.drain();
  EXPECT_TRUE(f.main->visible());
  EXPECT_EQ(f.main->scripts.back(), R"(showPage("assistant"))");
  // Quitting ends the program at once, although closing to the tray is on by default, and needs no
  // turn of the loop.
  f.desktop.tray_items[5].action();  // "Quit"
  EXPECT_TRUE(f.main->destroyed());
  EXPECT_FALSE(f.desktop.running);
}

TEST(DesktopShell, TheTrayItemsThatOpenTheWindowBringTheLauncherBackToo) {
  ShellFixture f(/*tray_host=*/true, /*launcher_host=*/true);
  f.desktop.drain();  // the launcher's window is made
  ASSERT_NE(f.desktop.launcher, nullptr);
  const struct {
    std::size_t item;
    const char* label;
    std::vector<std::string> pushes;
  } cases[] = {
      {0, "Open Dovrakel", {}},
      {1, "Open Assistant", {R"(showPage("assistant"))"}},
      {2, "Quick Chat", {R"(showPage("assistant"))"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(f.desktop.tray_items.at(c.item).label, c.label);
    f.main->request_close();  // close-to-tray hides the window and the launcher
    f.desktop.drain();
    ASSERT_FALSE(f.main->visible()) << c.label;
    ASSERT_FALSE(f.desktop.launcher->visible()) << c.label;
    // Removes the scripts of earlier cases, so the comparison sees only what this item pushed.
    // "Open Dovrakel" must push nothing and leave the current page as it is.
    f.main->scripts.clear();
    f.desktop.tray_items[c.item].action();
    f.desktop.drain();
    EXPECT_TRUE(f.main->visible()) << c.label;
    EXPECT_TRUE(f.desktop.launcher->visible()) << c.label;
    EXPECT_EQ(f.main->scripts, c.pushes) << c.label;
  }
}

TEST(DesktopShell, PageCallsAreAnsweredInThePageAndPushesBeforeThePageIsReadyAreDropped) {
  ShellFixture f;
  f.main->on_message(R"({"id":7,"method":"get_settings","args":[]})");
  // "_js" exists on the facade as a C++ method, but a page must not be able to call it by name.
  f.main->on_message(R"m({"id":"x8","method":"_js","args":["alert(1)"]})m");
  f.main->on_message("not json");
  // The answers do not come at once, so the loop waits for up to 200 x 5 ms = 1 s and drains
  // between the waits. It expects two scripts from three messages, as text that is not JSON has no
  // id to answer.
  for (int i = 0; i < 200 && f.main->scripts.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    f.desktop.drain();
  }
  ASSERT_EQ(f.main->scripts.size(), 2u);
  // The two answers may arrive in either order. After sorting, the one for "x8" comes first,
  // because a quotation mark sorts before the digit 7.
  std::sort(f.main->scripts.begin(), f.main->scripts.end());
  EXPECT_TRUE(f.main->scripts[0].starts_with("window.__tavro.reply(\"x8\",false,\"Unknown method: _js\")"));
  EXPECT_TRUE(f.main->scripts[1].starts_with("window.__tavro.reply(7,true,{")) << f.main->scripts[1];

  // With the page not ready, the push must vanish: the number of scripts stays at two.
  f.main->ready = false;
  f.api->_js("showPage", Json("history"));
  f.desktop.drain();
  EXPECT_EQ(f.main->scripts.size(), 2u);
}

}  // namespace
}  // namespace tavro::app

namespace tavro::app {
namespace {

TEST(DesktopShell, TheHudHasItsOwnFacadeAndTheMonitorPageCanToggleIt) {
  ShellFixture f;
  // Gets the pending hide out of the way, which would otherwise undo the toggle that follows.
  f.desktop.drain();  // start-up: hidden again after 1.5 s
  EXPECT_EQ(f.api->call("toggle_hud", Json::array()).value, (Json{{"ok", true}}));
  f.desktop.drain();
  EXPECT_TRUE(f.hud->visible());
  EXPECT_TRUE(f.hud->keep_above);

  f.hud->on_message(R"({"id":1,"method":"get_stats","args":[]})");
  f.hud->on_message(R"({"id":2,"method":"get_settings","args":[]})");  // the main facade's, not the HUD's
  // Counts replies only, because the same list also holds the scripts that start the HUD's
  // polling.
  for (int i = 0; i < 200 && std::count_if(f.hud->scripts.begin(), f.hud->scripts.end(), [](const std::string& s) {
                               return s.starts_with("window.__tavro.reply");
                             }) < 2;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    f.desktop.drain();
  }
  std::vector<std::string> replies;
  for (const auto& s : f.hud->scripts)
    if (s.starts_with("window.__tavro.reply")) replies.push_back(s);
  // The ids 1 and 2 decide the order here, whichever answer came first.
  std::sort(replies.begin(), replies.end());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[0].starts_with("window.__tavro.reply(1,true,{")) << replies[0];
  EXPECT_EQ(replies[1], R"(window.__tavro.reply(2,false,"Unknown method: get_settings"))");

  // The same call hides the HUD now that it is visible.
  EXPECT_EQ(f.api->call("toggle_hud", Json::array()).value, (Json{{"ok", true}}));
  f.desktop.drain();
  EXPECT_FALSE(f.hud->visible());
}

}  // namespace
}  // namespace tavro::app

namespace tavro::app {
namespace {

// The HUD's natively drawn window, which a real display gives the shell.
class FakeHudView final : public platform::HudView {
 public:
  // "gone" stands for a window that was really closed. It is kept apart from "shown", so a test
  // can tell a hidden window from a lost one.
  bool shown = false, above = false, gone = false;
  // The history of set_polling calls; the last entry is the state in force.
  std::vector<bool> polling;

  void show() override {
    // Reports only a real change, so showing a visible window does not call on_shown again. A
    // window that is gone cannot come back.
    if (shown || gone) return;
    shown = true;
    if (on_shown) on_shown();
  }
  void hide() override {
    if (!shown) return;
    // The flag changes before the callback, so code that asks visible() from within on_hidden gets
    // the new state.
    shown = false;
    if (on_hidden) on_hidden();
  }
  bool visible() const override { return shown; }
  void set_keep_above(bool keep) override { above = keep; }
  void move(int, int) override {}
  void begin_drag() override {}
  void show_scene(const platform::HudScene&) override {}
  void set_polling(bool on) override { polling.push_back(on); }
  std::string repaints_for_testing() override { return "{}"; }
  std::string drawn_for_testing() const override { return "{}"; }
  // The window manager's close button: the window goes only when the closing rule lets it.
  void request_close() {
    // A rule that returns false keeps the window. Without a rule the window goes.
    if (!on_closing || on_closing()) {
      gone = true;
      shown = false;
    }
  }
};

// The fake desktop, with the native HUD window instead of the HUD page.
class NativeHudDesktop final : public platform::Desktop {
 public:
  fakes::FakeDesktop inner;
  // Points to the view that create_hud_view handed over. The caller owns it, so this is valid only
  // while that owner keeps it.
  FakeHudView* hud = nullptr;

  Result<void> open_display() override { return inner.open_display(); }
  std::unique_ptr<platform::WebWindow> create_window(const platform::WindowSpec& spec) override {
    return inner.create_window(spec);
  }
  std::unique_ptr<platform::HudView> create_hud_view(const platform::WindowSpec&) override {
    auto view = std::make_unique<FakeHudView>();
    // The address is noted before the ownership moves to the caller, as the test has no other way
    // to reach the view.
    hud = view.get();
    return view;
  }
  Result<void> create_tray(const std::string& id, const std::string& tooltip, const std::string& icon,
                           std::vector<platform::TrayItem> items) override {
    return inner.create_tray(id, tooltip, icon, std::move(items));
  }
  void remove_tray() override { inner.remove_tray(); }
  platform::ScreenArea screen_area() const override { return inner.screen_area(); }
  void post(std::function<void()> fn, unsigned delay_ms) override { inner.post(std::move(fn), delay_ms); }
  // Returns at once, since the tests turn the loop themselves with inner.drain().
  void run() override {}
  void quit() override { inner.quit(); }
};

TEST(DesktopShell, ClosingTheNativeHudOnlyHidesItAndStopsItsPolling) {
  AppFixture f;
  NativeHudDesktop desktop;
  // Declared after the desktop and the fixture, so the shell is destroyed while both still exist.
  DesktopShell shell(desktop, *f.api, *f.db, DesktopShell::Pages{"<main/>", "<hud/>"}, false);
  shell.start();
  ASSERT_NE(desktop.hud, nullptr);
  ASSERT_EQ(desktop.inner.windows.size(), 1u) << "no HUD page window beside the native one";
  desktop.inner.drain();  // start-up: hidden again after 1.5 s
  desktop.hud->show();
  desktop.inner.drain();  // 0.3 s later: kept above and polled
  EXPECT_TRUE(desktop.hud->above);
  ASSERT_FALSE(desktop.hud->polling.empty());
  EXPECT_TRUE(desktop.hud->polling.back());

  // Acts as the window manager's close button. The shell's rule has to refuse the close and hide
  // the window instead.
  desktop.hud->request_close();
  desktop.inner.drain();
  EXPECT_FALSE(desktop.hud->gone) << "the close is refused";
  EXPECT_FALSE(desktop.hud->visible());
  EXPECT_FALSE(desktop.hud->polling.back()) << "its polling is told to stop";

  // Showing works only on a view that is not gone, so this also proves that the close before it
  // destroyed nothing.
  EXPECT_EQ(f.api->call("toggle_hud", Json::array()).value, (Json{{"ok", true}}));
  desktop.inner.drain();
  EXPECT_TRUE(desktop.hud->visible()) << "the same window shows again";
  EXPECT_TRUE(desktop.hud->polling.back());
}

}  // namespace
}  // namespace tavro::app
