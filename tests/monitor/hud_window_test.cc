/*
 * Checks where the HUD window is placed and how HudSystem and MonitorHudAPI drive it, using a fake
 * window that writes down each action as text. HudSystem learns its window from start_hud_system
 * and the facade from set_window; before that their window calls do nothing. Opening shows the
 * window and queues a raise, which the fake holds until run_delayed, so the tests can look at the
 * state before and after the delay.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_metrics_source.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_stats.h"
#include "monitor/hud_api.h"
#include "monitor/hud_placement.h"
#include "monitor/hud_system.h"

namespace tavro::monitor {
namespace {

using namespace std::chrono_literals;

// A window that records what was asked of it; delayed work waits until the test runs it.
class FakeHudWindow final : public HudWindowOps {
 public:
  std::vector<std::string> calls;
  // Three states: shown, hidden, or empty when no window was found.
  std::optional<bool> is_visible = false;
  // Breaks only visible(), whereas everything_throws also breaks the recorded actions and
  // screen_area().
  bool lookup_throws = false;
  bool everything_throws = false;
  platform::ScreenArea area{0, 0, 1920, 1080};
  std::vector<std::function<bool()>> closing;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;

  void show() override { record("show"); }
  void hide() override { record("hide"); }
  // Queries are not recorded, here and in screen_area(), so the expected lists hold actions only.
  std::optional<bool> visible() const override {
    if (lookup_throws || everything_throws) throw std::runtime_error("no such window");
    return is_visible;
  }
  void set_keep_above() override { record("keep_above"); }
  void move(int x, int y) override { record("move " + std::to_string(x) + "," + std::to_string(y)); }
  platform::ScreenArea screen_area() const override {
    if (everything_throws) throw std::runtime_error("no screen");
    return area;
  }
  void begin_drag() override { record("begin_drag"); }
  void add_closing_handler(std::function<bool()> handler) override {
    record("add_closing_handler");
    closing.push_back(std::move(handler));
  }
  void after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    // Recording comes first, so with everything_throws set the work is noted but never queued.
    record("after " + std::to_string(delay.count()));
    delayed.emplace_back(delay, std::move(fn));
  }
  void run_delayed() {
    // The queue is moved out before it is run, so work that schedules more work adds to a fresh
    // list and not to the one being looped over.
    auto pending = std::move(delayed);
    delayed.clear();
    for (auto& [delay, fn] : pending) fn();
  }

 private:
  void record(std::string call) {
    // Noted before throwing, so a test can prove that a failing action was still attempted.
    calls.push_back(std::move(call));
    if (everything_throws) throw std::runtime_error("window gone");
  }
};

using Calls = std::vector<std::string>;

TEST(HudPlacement, TopRightCornerSixteenPixelsIn) {
  struct Case {
    platform::ScreenArea screen;
    int width, height, margin;
    HudPoint at;
  };
  // x is the screen's left edge plus its width, less the window width and margin; y is the top
  // edge plus the margin. For the fourth case that is 1920 + 1280 - 400 - 16 = 2784. The window
  // height does not affect these results.
  const Case cases[] = {
      {{0, 0, 1920, 1080}, 400, 530, 16, {1504, 16}},
      {{0, 0, 1366, 768}, 400, 530, 16, {950, 16}},
      {{0, 27, 2560, 1413}, 400, 530, 16, {2144, 43}},    // below a top panel
      {{1920, 0, 1280, 1024}, 400, 530, 16, {2784, 16}},  // a primary screen right of another
      {{0, 0, 1920, 1080}, 300, 200, 0, {1620, 0}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const HudPoint at = hud_position(c.screen, c.width, c.height, c.margin);
    EXPECT_EQ(at.x, c.at.x) << "case " << i;
    EXPECT_EQ(at.y, c.at.y) << "case " << i;
  }
}

TEST(HudPlacement, PositionTopRightMovesTheWindowUnlessTheScreenIsUnknown) {
  FakeHudWindow window;
  _position_top_right(window);
  _set_topmost(window);
  EXPECT_EQ(window.calls, (Calls{"move 1504,16", "keep_above"}));
  window.calls.clear();
  // An area of zero size stands for an unknown screen. Without that check the window would go to x
  // = 0 - 400 - 16 = -416, out of sight.
  window.area = {};
  _position_top_right(window, HUD_W, HUD_H, HUD_MARGIN);
  EXPECT_TRUE(window.calls.empty());
}

TEST(HudSystemTest, NothingHappensBeforeTheWindowIsKnown) {
  HudSystem hud;
  EXPECT_NO_THROW(hud.open_hud());
  EXPECT_NO_THROW(hud.close_hud());
  EXPECT_NO_THROW(hud.toggle_hud());
}

TEST(HudSystemTest, ClosingOnlyHides) {
  FakeHudWindow window;
  HudSystem hud;
  hud.start_hud_system(window);
  // Has to stop the test on failure, since the next line indexes the list.
  ASSERT_EQ(window.closing.size(), 1u);
  EXPECT_FALSE(window.closing[0]());  // the close is refused
  EXPECT_EQ(window.calls, (Calls{"add_closing_handler", "hide"}));
}

TEST(HudSystemTest, ToggleHidesAVisibleHudAndShowsAnyOther) {
  struct Case {
    const char* state;
    std::optional<bool> visible;
    bool lookup_throws;
    Calls calls;
  };
  // A missing window or a failed lookup counts as not visible, so a toggle in doubt shows the HUD.
  // In the last case is_visible is true, which proves that the exception decides and not the
  // value.
  const Calls shows = {"show", "after 250", "keep_above"};
  const Case cases[] = {
      {"visible", true, false, {"hide"}},
      {"hidden", false, false, shows},
      {"not found", std::nullopt, false, shows},
      {"lookup failed", true, true, shows},
  };
  for (const Case& c : cases) {
    FakeHudWindow window;
    HudSystem hud;
    hud.start_hud_system(window);
    // Drops the add_closing_handler entry left by the start, so only the toggle's own actions are
    // compared.
    window.calls.clear();
    window.is_visible = c.visible;
    window.lookup_throws = c.lookup_throws;
    hud.toggle_hud();
    window.run_delayed();  // the raise comes only after the delay
    EXPECT_EQ(window.calls, c.calls) << c.state;
  }
}

TEST(HudSystemTest, OpenRaisesAgainAfterAQuarterSecond) {
  FakeHudWindow window;
  HudSystem hud;
  hud.start_hud_system(window);
  window.calls.clear();
  hud.open_hud();
  // The raise is only queued at this point; keep_above appears once the delayed work has run.
  EXPECT_EQ(window.calls, (Calls{"show", "after 250"}));
  ASSERT_EQ(window.delayed.size(), 1u);
  EXPECT_EQ(window.delayed[0].first, HUD_RAISE_DELAY);
  window.run_delayed();
  hud.close_hud();
  EXPECT_EQ(window.calls, (Calls{"show", "after 250", "keep_above", "hide"}));
}

TEST(HudSystemTest, WindowFailuresNeverReachTheCaller) {
  fakes::FakeMetricsSource metrics;
  fakes::FakeDriveProbe probe;
  fakes::FakeProcessStats stats;
  fakes::FakeClock clock;
  MonitorHudAPI api{HudSources{metrics, probe, stats, clock}};
  FakeHudWindow window;
  window.everything_throws = true;
  HudSystem hud;
  api.set_window(&window);
  // Each step is guarded on its own: show throws, yet the delayed raise is still requested. That
  // raise never gets queued, so the single keep_above expected below comes from _set_topmost.
  EXPECT_NO_THROW(hud.start_hud_system(window));
  EXPECT_NO_THROW(hud.open_hud());
  EXPECT_NO_THROW(hud.toggle_hud());
  EXPECT_NO_THROW(hud.close_hud());
  EXPECT_NO_THROW(_set_topmost(window));
  // Leaves no entry in the expected list, because reading the screen area fails before any move is
  // made.
  EXPECT_NO_THROW(_position_top_right(window));
  EXPECT_NO_THROW(api.begin_drag());
  EXPECT_NO_THROW(api.close_hud());
  // Each was still attempted.
  EXPECT_EQ(window.calls, (Calls{"add_closing_handler", "show", "after 250", "show", "after 250", "hide",
                                 "keep_above", "begin_drag", "hide"}));
}

TEST(HudFacade, DragAndCloseGoToTheWindowOnceItIsSet) {
  fakes::FakeMetricsSource metrics;
  fakes::FakeDriveProbe probe;
  fakes::FakeProcessStats stats;
  fakes::FakeClock clock;
  MonitorHudAPI api{HudSources{metrics, probe, stats, clock}};
  // With no window set, both calls must return quietly.
  EXPECT_NO_THROW(api.begin_drag());
  EXPECT_NO_THROW(api.close_hud());
  FakeHudWindow window;
  api.set_window(&window);
  api.begin_drag();
  api.close_hud();
  EXPECT_EQ(window.calls, (Calls{"begin_drag", "hide"}));
}

}  // namespace
}  // namespace tavro::monitor
