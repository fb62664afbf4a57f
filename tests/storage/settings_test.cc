/*
 * Checks how settings are looked up, listed and stored as text. A lookup takes the stored row
 * first, then the built-in default, then empty text, and the full list lays the stored rows over
 * the defaults in the same way. Bulk writes accept a JSON object and convert each value to text,
 * so the tests read the results back through get_setting to see the exact form.
 */
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "database_fixture.h"
#include "storage/settings_defaults.h"

namespace tavro::storage::testing {
namespace {

class SettingsTest : public DatabaseTest {};

TEST_F(SettingsTest, StoredValueThenDefaultThenEmptyText) {
  EXPECT_EQ(value_of(database().get_setting("language")), "en");
  EXPECT_EQ(value_of(database().get_setting("version")), "1.1.0");
  // An unknown key is not an error, so a caller can't tell a misspelt name from a setting that was
  // never stored.
  EXPECT_EQ(value_of(database().get_setting("launcher_pos")), "") << "no default, never stored";
  EXPECT_EQ(value_of(database().get_setting("protected_apps_extra")), "");

  expect_ok(database().set_setting("language", "ja"));
  expect_ok(database().set_setting("launcher_pos", "10,20"));
  EXPECT_EQ(value_of(database().get_setting("language")), "ja");
  EXPECT_EQ(value_of(database().get_setting("launcher_pos")), "10,20");
  expect_ok(database().set_setting("language", "en"));
  EXPECT_EQ(value_of(database().get_setting("language")), "en") << "a second set replaces the value";
}

TEST_F(SettingsTest, DefaultsTableHasEveryKeyOnce) {
  std::set<std::string_view> keys;
  // The set drops repeated keys, so this counts distinct ones. A duplicate entry would also show
  // in the next test, where the merged list must be as long as the table.
  for (const auto& entry : SETTINGS_DEFAULTS) keys.insert(entry.key);
  EXPECT_EQ(keys.size(), 23u);
  EXPECT_EQ(setting_default("schedule_actions"), "quick_scan,temp_cleanup");
  EXPECT_EQ(setting_default("health_watch_ram_pct"), "92");
  // The default lookup itself reports a missing key as nullopt; the empty text comes from
  // get_setting.
  EXPECT_EQ(setting_default("chat_float_enabled"), std::nullopt);
}

TEST_F(SettingsTest, AllSettingsAreTheDefaultsOverlaidByStoredRows) {
  auto all = value_of(database().get_all_settings());
  EXPECT_EQ(all.size(), SETTINGS_DEFAULTS.size());
  EXPECT_EQ(all["version"], "1.1.0");
  EXPECT_EQ(all["theme"], "system");

  expect_ok(database().set_setting("theme", "dark"));
  expect_ok(database().set_setting("chat_float_enabled", "true"));
  expect_ok(database().set_setting("version", "0.9.0"));
  all = value_of(database().get_all_settings());
  // Two of the three writes replace defaults, and "chat_float_enabled" has none, so the list grows
  // by exactly one: from 23 to 24.
  EXPECT_EQ(all.size(), SETTINGS_DEFAULTS.size() + 1);
  EXPECT_EQ(all["theme"], "dark");
  EXPECT_EQ(all["chat_float_enabled"], "true");
  // Even the version is an ordinary setting here: a stored value hides the built-in one.
  EXPECT_EQ(all["version"], "0.9.0");
  EXPECT_EQ(all["tray_on_close"], "true");
}

TEST_F(SettingsTest, SetSettingsStoresEveryValueInItsTextForm) {
  // The expected texts have the form that Python's str() gives: a whole float keeps its ".0", true
  // becomes "True" and null becomes "None". A JSON string is stored unchanged, so "false" stays
  // lower case. The unsigned value is 2^64 - 1, which would be damaged by passing through a signed
  // integer or a double.
  const Json input = Json::parse(R"({
    "language": "ja",
    "health_watch_disk_gb": 5,
    "health_watch_ram_pct": 92.0,
    "ratio": 0.1,
    "huge": 1e16,
    "tiny": 0.00001,
    "negative": -3,
    "unsigned": 18446744073709551615,
    "tray_on_close": "false",
    "flag": true,
    "nothing": null
  })");
  expect_ok(database().set_settings(input));
  const std::pair<const char*, const char*> expected[] = {
      {"language", "ja"},
      {"health_watch_disk_gb", "5"},
      {"health_watch_ram_pct", "92.0"},
      {"ratio", "0.1"},
      {"huge", "1e+16"},
      {"tiny", "1e-05"},
      {"negative", "-3"},
      {"unsigned", "18446744073709551615"},
      {"tray_on_close", "false"},
      {"flag", "True"},
      {"nothing", "None"},
  };
  for (const auto& [key, text] : expected) EXPECT_EQ(value_of(database().get_setting(key)), text) << key;
}

TEST_F(SettingsTest, SetSettingsAcceptsOrderedJsonAndRefusesNonObjects) {
  expect_ok(database().set_settings(OrderedJson{{"theme", "light"}}));
  EXPECT_EQ(value_of(database().get_setting("theme")), "light");
  // An array is refused even though it looks like a key and a value, and the setting stored before
  // it remains.
  EXPECT_FALSE(database().set_settings(Json::array({"theme", "dark"})));
  EXPECT_EQ(value_of(database().get_setting("theme")), "light");
}

}  // namespace
}  // namespace tavro::storage::testing
