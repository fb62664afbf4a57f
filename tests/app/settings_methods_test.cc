/*
 * Saves and reads settings through the bridge and compares the answers with the settings store.
 * There are three outcomes: keys that are not writable are skipped silently, a wrong value for a
 * writable key refuses the whole call with ok false and a message, and an argument of the wrong
 * shape makes the call itself fail. Stored values are texts, so numbers sent by the page are
 * converted on the way in.
 */
#include "app/settings_methods.h"

#include <gtest/gtest.h>

#include "app_fixture.h"

namespace tavro::app {
namespace {

TEST(SettingsMethods, SaveStoresOnlyTheWritableKeys) {
  AppFixture f;
  // The outer braces make the argument list and the inner ones the settings object. The keys
  // version, memory_enabled and briefing_enabled are not writable, yet the call still answers ok.
  const CallResult saved = f.api->call(
      "save_settings", {{{"memory_enabled", "false"}, {"theme", "dark"}, {"version", "9.9"}, {"language", "ja"},
                         {"health_watch_disk_gb", 12}, {"briefing_enabled", "false"}}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value, (Json{{"ok", true}}));
  EXPECT_EQ(*f.db->get_setting("theme"), "dark");
  EXPECT_EQ(*f.db->get_setting("language"), "ja");
  // Sent as the number 12 and stored as text.
  EXPECT_EQ(*f.db->get_setting("health_watch_disk_gb"), "12");
  EXPECT_EQ(*f.db->get_setting("memory_enabled"), "true");
  EXPECT_EQ(*f.db->get_setting("briefing_enabled"), "true");
}

TEST(SettingsMethods, GetReturnsDefaultsAndStoredValuesWithTheRunningVersion) {
  AppFixture f;
  // An older version in the store must not hide that of the running program, which is what
  // get_settings returns.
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
  // The single argument is a text, not an object.
  const CallResult r = f.api->call("save_settings", {"theme=dark"});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("must be an object"), std::string::npos);
}

}  // namespace
}  // namespace tavro::app

namespace tavro::app {
namespace {

TEST(SettingsMethods, AWrongValueIsRefusedByNameAndNothingOfTheCallIsStored) {
  // The rows cover values out of range, of the wrong type, outside a fixed set of words, too long,
  // or holding a line break. 8 << 20 is 8388608 bytes, far beyond what a theme name can need.
  const struct {
    const char* key;
    Json value;
  } wrong[] = {
      {"history_retention_days", -5},
      {"history_retention_days", "0"},
      {"history_retention_days", "12.5"},
      {"history_retention_days", 1e300},
      {"health_watch_ram_pct", "101"},
      {"health_watch_disk_gb", "lots"},
      {"theme", std::string(8 << 20, 'x')},
      {"theme", "neon"},
      {"language", Json::array({"en"})},
      {"ai_enabled", true},
      {"ai_enabled", "yes"},
      {"tray_on_close", std::string(100, 'x')},
      {"schedule_cadence", "hourly"},
      {"schedule_last_run", "yesterday"},
      {"schedule_actions", "quick_scan;rm -rf"},
      {"protected_apps_extra", std::string(5000, 'a')},
      {"protected_apps_extra", "steam\nbad"},
      {"onboarded_mode", nullptr},
  };
  for (const auto& w : wrong) {
    // Each row gets its own store, so a value let through by one cannot affect the next.
    AppFixture f;
    // A valid setting travels with the wrong one and stands before it. Were values stored as they
    // are checked, show_notifications would already be false when the refusal comes.
    const CallResult r = f.api->call("save_settings", Json::array({Json{{"show_notifications", "false"}, {w.key, w.value}}}));
    ASSERT_TRUE(r.ok) << w.key << ": " << r.error;
    EXPECT_EQ(r.value["ok"], false) << w.key << " " << w.value.dump().substr(0, 40);
    // The message has to name the key in single quotes; a missing msg reads as an empty text and
    // fails here.
    EXPECT_NE(r.value.value("msg", "").find(std::string("'") + w.key + "'"), std::string::npos) << r.value;
    EXPECT_EQ(*f.db->get_setting("show_notifications"), "true") << w.key << ": part of a refused call was stored";
    const Json all = f.api->call("get_settings", Json::array()).value;
    // A size limit on everything stored catches an oversized value that was refused in the answer
    // but kept anyway.
    EXPECT_LT(all.dump().size(), 4096u) << w.key;
  }
}

TEST(SettingsMethods, EveryValueThePageCanSendIsTaken) {
  AppFixture f;
  const Json page_values = {
      {"theme", "light"},          {"language", "ja"},
      {"ai_enabled", "false"},     {"tray_on_close", "TRUE"},
      {"onboarded_mode", ""},      {"scan_on_startup", "true"},
      {"schedule_actions", "snapshot, quick_scan"},
      {"schedule_cadence", "monthly"},
      {"schedule_enabled", "true"}, {"schedule_last_run", "2024-05-01 03:00:00"},
      {"show_notifications", "false"}, {"health_watch_disk_gb", "0.5"},
      {"health_watch_enabled", "true"}, {"health_watch_ram_pct", 92},
      {"protected_apps_extra", "steam, ゲーム"}, {"history_retention_days", "3650"},
      {"protected_apps_defaults", "false"},
  };
  // A newly added writable key makes the counts differ, which is the reminder to add a value for
  // it above.
  ASSERT_EQ(page_values.size(), WRITABLE_SETTINGS.size());
  const CallResult r = f.api->call("save_settings", Json::array({page_values}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, (Json{{"ok", true}}));
  EXPECT_EQ(*f.db->get_setting("health_watch_ram_pct"), "92");
  // The value passes the check in capitals and is stored as sent, so readers of this setting
  // cannot count on lower case.
  EXPECT_EQ(*f.db->get_setting("tray_on_close"), "TRUE");
  EXPECT_EQ(*f.db->get_setting("protected_apps_extra"), "steam, ゲーム");
}

}  // namespace
}  // namespace tavro::app
