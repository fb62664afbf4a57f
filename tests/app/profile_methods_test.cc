/*
 * Exercises the first-run modes, the saved settings profiles and the about page by calling their
 * methods by name, then reads the settings store to see what was really written. Refusals such as
 * an unknown mode or a missing profile come back as successful calls whose value has ok set to
 * false, so the tests compare that value. Profiles live together as one JSON text in the setting
 * profiles_json, next to the name of the active one in active_profile.
 */
#include "app/profile_methods.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "app_fixture.h"

namespace tavro::app {
namespace {

// Checks only that the call itself went through; a refusal inside the returned value is left to
// the test. It uses EXPECT because a fatal assertion cannot be used in a function that returns a
// value.
Json call_ok(AppFixture& f, const std::string& method, const Json& args) {
  const CallResult r = f.api->call(method, args);
  EXPECT_TRUE(r.ok) << method << ": " << r.error;
  return r.value;
}

TEST(FirstRunModes, EachModeStoresItsTwoSettingsAndItsName) {
  // given is what the caller passes; the other three are the texts expected in the store.
  struct Case {
    std::string given, mode, ai, defaults;
  };
  // The name is trimmed and lowercased before it is matched. The last row has an ideographic space
  // in front and a no-break space behind, so trimming has to cover more than ASCII blanks.
  const std::vector<Case> cases = {
      {"work", "work", "true", "true"},
      {" Personal ", "personal", "true", "false"},
      {"MINIMAL", "minimal", "false", "false"},
      {"\u3000Work\u00a0", "work", "true", "true"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // A fresh fixture for each row keeps settings written by one mode from satisfying the checks
    // of the next.
    AppFixture f;
    const Json r = call_ok(f, "apply_first_run_mode", {cases[i].given});
    EXPECT_EQ(r["ok"], true) << i;
    EXPECT_EQ(r["mode"], cases[i].mode) << i;
    EXPECT_EQ(r["applied"], (Json{{"ai_enabled", cases[i].ai},
                                  {"protected_apps_defaults", cases[i].defaults},
                                  {"onboarded_mode", cases[i].mode}}))
        << i;
    EXPECT_EQ(*f.db->get_setting("ai_enabled"), cases[i].ai) << i;
    EXPECT_EQ(*f.db->get_setting("protected_apps_defaults"), cases[i].defaults) << i;
    EXPECT_EQ(call_ok(f, "get_first_run_mode", Json::array())["mode"], cases[i].mode) << i;
  }
}

TEST(FirstRunModes, AnUnknownModeStoresNothing) {
  AppFixture f;
  EXPECT_EQ(call_ok(f, "get_first_run_mode", Json::array())["mode"], "");
  // The last of these shows that the whole name has to match, not just its beginning.
  for (const char* mode : {"", "gaming", "work!"}) {
    EXPECT_EQ(call_ok(f, "apply_first_run_mode", {mode}), (Json{{"ok", false}, {"msg", "Unknown mode."}})) << mode;
  }
  EXPECT_EQ(*f.db->get_setting("onboarded_mode"), "");
  // This is the default, still in place because the refused calls wrote nothing.
  EXPECT_EQ(*f.db->get_setting("ai_enabled"), "true");
}

TEST(Profiles, SaveTrimsTheNameAndSnapshotsTheElevenKeysInOrder) {
  AppFixture f;
  ASSERT_TRUE(f.db->set_setting("theme", "dark"));
  const Json saved = call_ok(f, "save_profile", {" Work "});
  EXPECT_EQ(saved["ok"], true);
  EXPECT_EQ(saved["name"], "Work");
  // The keys are gathered in the order the snapshot holds them, so the comparison fails on a
  // missing key, an extra one or a changed order.
  std::vector<std::string> keys;
  for (const auto& [key, value] : saved["snapshot"].items()) keys.push_back(key);
  EXPECT_EQ(keys, std::vector<std::string>(PROFILE_KEYS.begin(), PROFILE_KEYS.end()));
  EXPECT_EQ(saved["snapshot"]["theme"], "dark");
  // A key that was not set here is still part of the snapshot, with its current value.
  EXPECT_EQ(saved["snapshot"]["protected_apps_extra"], "");
  // Saving a profile also makes it the active one.
  EXPECT_EQ(call_ok(f, "list_profiles", Json::array()), (Json{{"profiles", {"Work"}}, {"active", "Work"}}));
  // Looked up exactly as passed.
  EXPECT_EQ(call_ok(f, "apply_profile", {" Work "}), (Json{{"ok", false}, {"msg", "No such profile."}}));
  EXPECT_EQ(call_ok(f, "apply_profile", {"Work"})["ok"], true);
}

TEST(Profiles, NamesOfOneToFortyCharactersAreSaved) {
  AppFixture f;
  const Json bad = {{"ok", false}, {"msg", "Name must be 1-40 chars."}};
  EXPECT_EQ(call_ok(f, "save_profile", {""}), bad);
  // Trimming comes before the length check, so three spaces count as an empty name.
  EXPECT_EQ(call_ok(f, "save_profile", {"   "}), bad);
  EXPECT_EQ(call_ok(f, "save_profile", {std::string(41, 'a')}), bad);
  EXPECT_EQ(call_ok(f, "save_profile", {std::string(40, 'a')})["ok"], true);
  // Forty characters, not forty bytes.
  std::string japanese;
  // This character takes three bytes in UTF-8, so the name is 40 characters but 120 bytes long.
  for (int i = 0; i < 40; ++i) japanese += "仕";
  EXPECT_EQ(call_ok(f, "save_profile", {japanese})["ok"], true);
  // Only the two accepted names are listed; the three refused saves left nothing.
  EXPECT_EQ(call_ok(f, "list_profiles", Json::array())["profiles"].size(), 2u);
}

TEST(Profiles, SavingTwiceKeepsOneProfileWithTheNewerSnapshot) {
  AppFixture f;
  ASSERT_TRUE(f.db->set_setting("theme", "light"));
  call_ok(f, "save_profile", {"Home"});
  ASSERT_TRUE(f.db->set_setting("theme", "dark"));
  call_ok(f, "save_profile", {"Home"});
  call_ok(f, "save_profile", {"Art"});
  EXPECT_EQ(call_ok(f, "list_profiles", Json::array()), (Json{{"profiles", {"Art", "Home"}}, {"active", "Art"}}));
  // A third value, different from both snapshots, so that dark can only have come from applying
  // the profile.
  ASSERT_TRUE(f.db->set_setting("theme", "system"));
  const Json applied = call_ok(f, "apply_profile", {"Home"});
  EXPECT_EQ(applied["applied"]["theme"], "dark");
  EXPECT_EQ(*f.db->get_setting("theme"), "dark");
  EXPECT_EQ(*f.db->get_setting("active_profile"), "Home");
}

TEST(Profiles, KeysOutsideTheProfileKeysAreNotApplied) {
  AppFixture f;
  // Written straight into the store, since save_profile itself takes only the profile keys. The
  // format is one object that maps each profile name to its settings.
  ASSERT_TRUE(f.db->set_setting(
      "profiles_json", R"({"Hand":{"theme":"dark","memory_enabled":"false","language":"ja"},"Empty":{}})"));
  const Json applied = call_ok(f, "apply_profile", {"Hand"});
  EXPECT_EQ(applied, (Json{{"ok", true}, {"applied", {{"theme", "dark"}}}}));
  // The profile holds false for this key and ja for the language; both settings keep their
  // defaults.
  EXPECT_EQ(*f.db->get_setting("memory_enabled"), "true");
  EXPECT_EQ(*f.db->get_setting("language"), "en");
  // A profile with no settings in it is answered like one that does not exist.
  EXPECT_EQ(call_ok(f, "apply_profile", {"Empty"}), (Json{{"ok", false}, {"msg", "No such profile."}}));
}

TEST(Profiles, AnUnreadableStoreCountsAsEmptyAndIsReplacedOnTheNextSave) {
  AppFixture f;
  ASSERT_TRUE(f.db->set_setting("profiles_json", "{not json"));
  EXPECT_EQ(call_ok(f, "list_profiles", Json::array())["profiles"], Json::array());
  call_ok(f, "save_profile", {"Fresh"});
  // The text parses again and holds just the new profile, so the broken content was replaced and
  // not added to.
  EXPECT_EQ(Json::parse(*f.db->get_setting("profiles_json")).size(), 1u);
}

TEST(Profiles, DeletingTheActiveProfileClearsTheActiveName) {
  AppFixture f;
  call_ok(f, "save_profile", {"A"});
  call_ok(f, "save_profile", {"B"});
  EXPECT_EQ(call_ok(f, "delete_profile", {"A"}), (Json{{"ok", true}}));
  // B was saved last and is active, so deleting A leaves the active name alone.
  EXPECT_EQ(*f.db->get_setting("active_profile"), "B");
  EXPECT_EQ(call_ok(f, "delete_profile", {"B"}), (Json{{"ok", true}}));
  EXPECT_EQ(*f.db->get_setting("active_profile"), "");
  EXPECT_EQ(call_ok(f, "delete_profile", {"B"}), (Json{{"ok", false}, {"msg", "No such profile."}}));
  EXPECT_EQ(call_ok(f, "list_profiles", Json::array())["profiles"], Json::array());
}

TEST(About, TheRecordNamesTheDataFolderAndTheErrorLogSize) {
  AppFixture f;
  Json about = call_ok(f, "get_about", Json::array());
  EXPECT_EQ(about["version"], "1.1.0");
  EXPECT_EQ(about["base"], f.paths.base.string());
  EXPECT_EQ(about["db"], (f.paths.data / "dovrakel.db").string());
  // There is no error log yet, and a missing file counts as zero bytes rather than as an error.
  EXPECT_EQ(about["error_log_bytes"], 0);
  EXPECT_TRUE(about["frozen"].is_boolean());
  EXPECT_TRUE(std::regex_match(about["runtime"].get<std::string>(), std::regex(R"(\d+\.\d+\.\d+)")));
  // The folder has to exist first, because an output stream creates a file but not its parent
  // folders.
  std::filesystem::create_directories(f.paths.logs);
  // The stream is a temporary that closes at the end of this statement, so all five bytes are on
  // disk before the next call measures the file.
  std::ofstream(f.paths.error_log) << "12345";
  EXPECT_EQ(call_ok(f, "get_about", Json::array())["error_log_bytes"], 5);
}

TEST(About, OpenErrorLogCreatesTheLogAndHandsItToTheDefaultProgram) {
  AppFixture f;
  EXPECT_EQ(call_ok(f, "open_error_log", Json::array()), (Json{{"ok", true}}));
  EXPECT_TRUE(std::filesystem::exists(f.paths.error_log));
  ASSERT_EQ(f.launch.uris.size(), 1u);
  EXPECT_TRUE(f.launch.uris[0].starts_with("file:///")) << f.launch.uris[0];
  EXPECT_TRUE(f.launch.uris[0].ends_with("/logs/error.log")) << f.launch.uris[0];
  // Makes the fake launcher fail for exactly this address. The failure has to come back in the
  // value, since call_ok still expects the call to succeed.
  f.launch.failures["file://" + f.paths.error_log.string()] = {false, "no program opens text files"};
  const Json failed = call_ok(f, "open_error_log", Json::array());
  EXPECT_EQ(failed["ok"], false);
}

}  // namespace
}  // namespace tavro::app
