#include "app/settings_methods.h"

#include <gtest/gtest.h>

#include "app_fixture.h"

namespace tavro::app {
namespace {

TEST(SettingsMethods, SaveStoresOnlyTheWritableKeys) {
  AppFixture f;
  const CallResult saved = f.api->call(
      "save_settings", {{{"memory_enabled", "false"}, {"theme", "dark"}, {"version", "9.9"}, {"language", "ja"},
                         {"health_watch_disk_gb", 12}, {"briefing_enabled", "false"}}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value, (Json{{"ok", true}}));
  EXPECT_EQ(*f.db->get_setting("theme"), "dark");
  EXPECT_EQ(*f.db->get_setting("language"), "ja");
  EXPECT_EQ(*f.db->get_setting("health_watch_disk_gb"), "12");
  EXPECT_EQ(*f.db->get_setting("memory_enabled"), "true");
  EXPECT_EQ(*f.db->get_setting("briefing_enabled"), "true");
}

TEST(SettingsMethods, GetReturnsDefaultsAndStoredValuesWithTheRunningVersion) {
  AppFixture f;
  ASSERT_TRUE(f.db->set_setting("version", "1.0.3"));
  ASSERT_TRUE(f.db->set_setting("launcher_pos", "10,20"));
  const CallResult r = f.api->call("get_settings", Json::array());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["version"], "1.1.0");
  EXPECT_EQ(r.value["tray_on_close"], "true");
  EXPECT_EQ(r.value["launcher_pos"], "10,20");
  EXPECT_EQ(r.value.size(), 24u);  // the 23 keys with defaults and the one stored without
}

TEST(SettingsMethods, ASettingsArgumentThatIsNotAnObjectIsAFailedCall) {
  AppFixture f;
  const CallResult r = f.api->call("save_settings", {"theme=dark"});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("must be an object"), std::string::npos);
}

}  // namespace
}  // namespace tavro::app
