/*
 * Runs HudViewModel over a table of polls kept in a JSON fixture and compares the summary of the
 * scene it ends up with. Each case feeds its polls in order to one model, and only the scene after
 * the last poll is checked. Further tests cover refused answers and the printing of plain numbers.
 */
#include "monitor/hud_view_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "monitor/hud_format.h"

namespace tavro::monitor {
namespace {

Json load_cases() {
  // If the file cannot be opened the text stays empty and parse throws, so a missing fixture fails
  // the test instead of skipping it.
  std::ifstream in(std::string(TAVRO_FIXTURES_DIR) + "/hud_view_cases.json");
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// A poll of a case: its keys laid over the base record, less those it drops.
Json poll_of(const Json& base, const Json& poll) {
  Json stats = base;
  for (const auto& [key, value] : poll.items()) {
    if (key == "$drop") continue;
    stats[key] = value;
  }
  // Dropping comes last, so a key both set and dropped in one poll ends up absent.
  if (poll.contains("$drop"))
    for (const Json& key : poll["$drop"]) stats.erase(key.get<std::string>());
  return stats;
}

// The shared table: the same cases run against the HUD page in tests/e2e/hud_view.test.mjs.
TEST(HudViewModel, SharedCases) {
  const Json table = load_cases();
  // Guards against a table cut short, with which the loop below would pass while checking little
  // or nothing.
  ASSERT_GT(table["cases"].size(), 10u);
  for (const Json& c : table["cases"]) {
    // One model per case, kept across its polls, so a case can depend on what earlier polls left
    // behind.
    HudViewModel model("/");
    for (const Json& poll : c["polls"]) {
      const Json stats = poll_of(table["base"], poll);
      EXPECT_EQ(model.refresh(stats), !stats.contains("error")) << c["name"];
    }
    const Json shown = hud_scene_summary(model.scene());
    // Only the keys a case lists are compared; the rest of the summary is left open.
    for (const auto& [key, want] : c["expect"].items()) {
      ASSERT_TRUE(shown.contains(key)) << key;
      // Bars compare as numbers (40 and 40.0 are one width).
      if (want.is_number())
        EXPECT_NEAR(shown[key].get<double>(), want.get<double>(), 0.005) << c["name"] << ": " << key;
      else if (key == "procs" && want.is_array()) {
        ASSERT_EQ(shown[key].size(), want.size()) << c["name"];
        for (std::size_t i = 0; i < want.size(); ++i) {
          // The first four fields of a row must match exactly, while the fifth is a number
          // compared within 0.005.
          for (std::size_t f = 0; f < 4; ++f) EXPECT_EQ(shown[key][i][f], want[i][f]) << c["name"] << ": row " << i;
          EXPECT_NEAR(shown[key][i][4].get<double>(), want[i][4].get<double>(), 0.005) << c["name"] << ": row " << i;
        }
      } else
        EXPECT_EQ(shown[key], want) << c["name"] << ": " << key;
    }
  }
}

TEST(HudViewModel, RefusedAnswersLeaveTheSceneAsItWas) {
  HudViewModel model;
  // Gives the scene some content first, so a refusal that reset it would be noticed.
  ASSERT_TRUE(model.refresh(Json{{"cpu", 40.0}}));
  const platform::HudScene before = model.scene();
  // The last answer also carries a cpu figure: an error must win over it, and 99 must not reach
  // the scene.
  for (const Json& answer : {Json(nullptr), Json("text"), Json::array({1, 2}), Json{{"error", "boom"}, {"cpu", 99}}}) {
    EXPECT_FALSE(model.refresh(answer)) << answer.dump();
    EXPECT_EQ(model.scene(), before) << answer.dump();
  }
}

TEST(HudFormat, PlainNumbersReadAsThePagePrintsThem) {
  // Default stream formatting would print 1234567 as 1.23457e+06, and negative zero would keep its
  // sign.
  const std::pair<double, const char*> cases[] = {
      {16.0, "16"}, {120.5, "120.5"}, {0.1, "0.1"}, {-0.0, "0"}, {31.3, "31.3"}, {1234567.0, "1234567"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(hud_plain(value), text) << value;
}

}  // namespace
}  // namespace tavro::monitor
