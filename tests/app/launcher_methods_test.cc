#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app_fixture.h"
#include "base/file_text.h"
#include "fakes/fake_desktop.h"
#include "launcher/floating_launcher.h"
#include "launcher/segments.h"

namespace tavro::app {
namespace {

Json call(AppFixture& f, const std::string& method, const Json& args = Json::array()) {
  const CallResult r = f.api->call(method, args);
  EXPECT_TRUE(r.ok) << method << ": " << r.error;
  return r.value;
}

TEST(LauncherMethods, EnabledUnlessTheSettingIsExactlyZero) {
  AppFixture f;
  EXPECT_EQ(call(f, "get_launcher_enabled"), true);
  for (const char* stored : {"1", "", "no", "00"}) {
    ASSERT_TRUE(f.db->set_setting("launcher_enabled", stored));
    EXPECT_EQ(call(f, "get_launcher_enabled"), true) << stored;
  }
  EXPECT_EQ(call(f, "set_launcher_enabled", {false}), true);
  EXPECT_EQ(*f.db->get_setting("launcher_enabled"), "0");
  EXPECT_EQ(call(f, "get_launcher_enabled"), false);
  // Without a desktop (browser mode, or here) no launcher runs.
  EXPECT_EQ(call(f, "toggle_launcher_visibility"), "disabled");
  EXPECT_EQ(call(f, "set_launcher_enabled", {true}), true);
  EXPECT_EQ(*f.db->get_setting("launcher_enabled"), "1");
  EXPECT_EQ(call(f, "toggle_launcher_visibility"), "disabled");
}

TEST(LauncherMethods, TheVisibilityToggleAnswersFromTheLastStateAskedFor) {
  fakes::FakeDesktop desktop;  // outlives the launcher that posts to it
  desktop.launcher_host = true;
  AppFixture f;
  f.api->launcher().attach(&desktop, [] {});
  EXPECT_EQ(call(f, "set_launcher_enabled", {true}), true);
  desktop.drain();  // the window is made on the toolkit's thread
  // Calls made before the toolkit has hidden or shown the window still alternate.
  EXPECT_EQ(call(f, "toggle_launcher_visibility"), "hidden");
  EXPECT_EQ(call(f, "toggle_launcher_visibility"), "visible");
  EXPECT_EQ(call(f, "toggle_launcher_visibility"), "hidden");
  desktop.drain();
  EXPECT_EQ(call(f, "toggle_launcher_visibility"), "visible");
  EXPECT_EQ(call(f, "set_launcher_enabled", {false}), true);
  EXPECT_EQ(call(f, "toggle_launcher_visibility"), "disabled");
  desktop.drain();
}

// A launcher started from Settings has a quit callback that does nothing: its Exit tile still
// ends it, and the next switch-on makes a fresh one.
TEST(LauncherMethods, TheHideAndExitTilesOfALauncherStartedFromSettings) {
  fakes::FakeDesktop desktop;
  desktop.launcher_host = true;
  AppFixture f;
  f.api->launcher().attach(&desktop, [] {});
  call(f, "set_launcher_enabled", {true});
  desktop.drain();
  const auto first = f.api->launcher().get_launcher();
  ASSERT_TRUE(first && first->has_window());
  const auto click = [&](int x, int y) {
    desktop.launcher_events.press(x, y);
    desktop.launcher_events.release();
    desktop.drain();  // the animation runs to its end
  };
  const auto choose = [&](int tile) {
    click(100, 100);  // open the wheel
    ASSERT_EQ(first->state_for_testing().progress(), 1.0);
    const double angle = launcher::SEGMENTS[tile].angle * std::numbers::pi / 180;
    click(static_cast<int>(std::lround(100 + 64 * std::cos(angle))), static_cast<int>(std::lround(100 + 64 * std::sin(angle))));
  };

  choose(4);  // Hide
  EXPECT_TRUE(first->alive());
  EXPECT_FALSE(desktop.launcher->shown);
  EXPECT_EQ(call(f, "toggle_launcher_visibility"), "visible");
  desktop.drain();

  choose(5);  // Exit
  EXPECT_FALSE(first->alive());
  EXPECT_FALSE(first->has_window());
  EXPECT_EQ(call(f, "toggle_launcher_visibility"), "disabled");
  EXPECT_EQ(call(f, "get_launcher_state")["running"], false);

  call(f, "set_launcher_enabled", {true});
  desktop.drain();
  const auto second = f.api->launcher().get_launcher();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->alive() && second->has_window());
  call(f, "set_launcher_enabled", {false});
  desktop.drain();
}

TEST(LauncherMethods, ResetSavesFiftyFifty) {
  AppFixture f;
  EXPECT_EQ(call(f, "reset_launcher_position"), true);
  EXPECT_EQ(Json::parse(*f.db->get_setting("launcher_pos")), (Json{{"x", 50}, {"y", 50}}));
}

TEST(LauncherMethods, StartupWritesAnAutostartEntryForThisProgramAndRemovesIt) {
  AppFixture f;
  f.os.env.program = "/opt/My Apps/ta\"vro$1";
  const auto entry = f.os.env.home() / ".config/autostart/dovrakel.desktop";
  EXPECT_EQ(call(f, "get_launcher_startup"), false);
  EXPECT_EQ(call(f, "set_launcher_startup", {true}), true);
  EXPECT_EQ(*f.db->get_setting("launcher_startup"), "1");
  EXPECT_EQ(call(f, "get_launcher_startup"), true);
  const auto text = read_file_text(entry);
  ASSERT_TRUE(text);
  // The path is one quoted argument; ", $ and \ are escaped, and the value doubles backslashes.
  EXPECT_NE(text->find("\nExec=\"/opt/My Apps/ta\\\\\"vro\\\\$1\"\n"), std::string::npos) << *text;
  EXPECT_TRUE(text->starts_with("[Desktop Entry]\n"));
  EXPECT_EQ(call(f, "set_launcher_startup", {false}), true);
  EXPECT_EQ(*f.db->get_setting("launcher_startup"), "0");
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(call(f, "get_launcher_startup"), false);
  // Removing a missing entry is fine, and a program that cannot be told still answers true.
  EXPECT_EQ(call(f, "set_launcher_startup", {false}), true);
  f.os.env.program.clear();
  EXPECT_EQ(call(f, "set_launcher_startup", {true}), true);
  EXPECT_EQ(call(f, "get_launcher_startup"), false);
}

}  // namespace
}  // namespace tavro::app
