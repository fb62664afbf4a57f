/*
 * Checks how facts about the user get from chat text into memory and back into the prompt. The
 * first tests use tables and need no database: they cover turning a message into a stored wording,
 * finding what to forget, choosing a category and laying out the prompt text. The others run
 * UserMemory on a database in a temporary folder with a fake clock, and show facts being merged
 * when repeated, removed by their wording, and filtered on recall.
 */
#include "assistant/user_memory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "storage/database.h"

namespace tavro::assistant {
namespace {

// Also serves the forget and category tables, where fact holds the target or the category name. An
// empty optional means that nothing must be found.
struct FactCase {
  const char* message;
  std::optional<std::string> fact;
};

TEST(UserMemoryPatterns, ExplicitFacts) {
  const FactCase cases[] = {
      {"remember that I play Valorant", "user plays Valorant"},
      {"I play Valorant", "user plays valorant"},
      {"Please remember I play Valorant!", "user plays Valorant"},
      {"remember that I study chemistry", "user studies chemistry"},
      {"remember that I watch anime", "user watchs anime"},
      {"remember that I buy games", "user buys games"},
      {"remember that I fix bikes", "user fix bikes"},
      {"remember that my laptop is a ThinkPad", "user's laptop is a ThinkPad"},
      {"remember that I'm left-handed", "user is left-handed"},
      {"remember that i am vegetarian.", "user is vegetarian"},
      {"note that the office printer is slow", "the office printer is slow"},
      {"I'm an engineer", "user is a engineer"},
      {"i am a Data  Scientist?", "user is a data  scientist"},
      {"im a gamer", "user is a gamer"},
      {"I use VS Code daily", "user uses vs code regularly"},
      {"i use blender a lot.", "user uses blender regularly"},
      {"  remember that I sleep late  ", "user sleeps late"},
      {"remember that I ❤ sushi", "user ❤ sushi"},  // no word after "I": the rest unchanged
      {"remember that", std::nullopt},
      {"remember it", std::nullopt},
      {"remember this.", std::nullopt},
      {"remember that ab", std::nullopt},
      {"remember that line one\nline two", std::nullopt},
      {"I'm a pilot", std::nullopt},
      {"I use Chrome", std::nullopt},
      {"what do you remember", std::nullopt},
      {"", std::nullopt},
  };
  for (const FactCase& c : cases) EXPECT_EQ(extract_explicit_fact(c.message), c.fact) << c.message;
}

TEST(UserMemoryPatterns, ForgetTargets) {
  // Targets are put into the wording of stored facts, so "my laptop" becomes "user's laptop" and
  // can match what was remembered. Words that fit no such pattern, like "valorant", are passed on
  // as they stand.
  const FactCase cases[] = {
      {"forget that I play Valorant", "user plays Valorant"},
      {"forget valorant", "valorant"},
      {"please remove the memory about my laptop is a ThinkPad.", "user's laptop is a ThinkPad"},
      {"remove fact that I am vegetarian", "user is vegetarian"},
      {"forget it", std::nullopt},
      {"forget", std::nullopt},
      {"forget me not later", "me not later"},
  };
  for (const FactCase& c : cases) EXPECT_EQ(extract_forget_target(c.message), c.fact) << c.message;
}

TEST(UserMemoryPatterns, CategoriesAreWholeWordsInTableOrder) {
  // The first category that matches wins: "user goes gaming at 9 pm" is games although its hour
  // would make it habits.
  const FactCase cases[] = {
      {"user plays valorant", "games"},
      {"user plays chess", std::nullopt},  // "plays" is not "play"
      {"Uses Chrome daily", "apps"},
      {"user likes FF14", "games"},  // games come before preferences
      {"user's gpu is an rtx 3060", "hardware"},
      {"user goes gaming at 9 pm", "games"},
      {"user games at 9 pm", "habits"},  // "games" is not "game"
      {"user runs backups at 9 pm", "habits"},
      {"user runs backups at 10", std::nullopt},  // "at " and one digit, then a word boundary
      {"user would rather have dark mode", "preferences"},
      {"user is a engineer", "role"},
      {"user's laptop is a ThinkPad", std::nullopt},
      {"user plays dmc", "games"},
      {"user hates iris xe", "hardware"},
  };
  for (const FactCase& c : cases) EXPECT_EQ(categorise(c.message), c.fact) << c.message;
}

// Times written in this fixed-width form sort as text in order of time.
Json row(const char* fact, const char* source, double confidence, const char* last_seen) {
  return Json{{"fact", fact}, {"source", source}, {"confidence", confidence}, {"last_seen", last_seen}};
}

TEST(UserMemoryRecall, OrderAndBudget) {
  // As the database lists them: newest first.
  const Json rows = Json::array({
      row("observed newer", "observed", 0.5, "2026-03-14 11:00:00"),
      row("explicit at ten", "explicit", 0.9, "2026-03-14 10:00:00"),
      row("explicit at nine", "explicit", 0.9, "2026-03-14 09:00:00"),
      row("observed sure", "observed", 0.8, "2026-03-14 08:00:00"),
  });
  // The two explicit facts come first, the older before the newer, then the observed ones, 0.8
  // before 0.5. The input is in another order, so prompt_block has to sort for itself.
  EXPECT_EQ(prompt_block(rows, 6, 400),
            "What you know about this user:\n- explicit at nine\n- explicit at ten\n- observed sure\n- observed newer");
  // The limit applies after sorting, so it is the tail of the sorted list that is cut.
  EXPECT_EQ(prompt_block(rows, 2, 400), "What you know about this user:\n- explicit at nine\n- explicit at ten");
  // "- explicit at nine" is 18 characters, plus one per line: 19 fits 19, not 18.
  EXPECT_EQ(prompt_block(rows, 6, 19), "What you know about this user:\n- explicit at nine");
  // When no fact fits, the result is empty and not a heading alone. The heading is not charged to
  // the budget: it is longer than the 19 characters that sufficed above.
  EXPECT_EQ(prompt_block(rows, 6, 18), "");
  EXPECT_EQ(prompt_block(Json::array(), 6, 400), "");
  // Characters, not bytes: a Japanese fact of 10 characters takes 13 with its marks.
  const Json japanese = Json::array({row("ゲームをよくする人です。", "explicit", 0.9, "2026-03-14 09:00:00")});
  // The fact has 12 characters; with "- " and one for the line it takes exactly the 15 allowed. In
  // UTF-8 the fact alone would be 36 bytes.
  EXPECT_EQ(prompt_block(japanese, 6, 15), "What you know about this user:\n- ゲームをよくする人です。");
}

class UserMemoryStore : public ::testing::Test {
 protected:
  UserMemoryStore() {
    auto opened = storage::Database::open(dir.path() / "m.db", os.clock, os.random);
    // A constructor cannot use the ASSERT macros, so a failed open is thrown, and the test then
    // fails before it touches a null pointer.
    if (!opened) throw std::runtime_error(opened.error().message);
    db = std::make_unique<storage::Database>(std::move(*opened));
    memory = std::make_unique<UserMemory>(*db);
  }
  Json facts() { return *memory->list_all(); }
  // Declared first because os and the database file both need its path. Memory comes after db so
  // that it is destroyed before the database it works on.
  fakes::TempDir dir;
  fakes::FakePlatform os{dir.path() / "home"};
  std::unique_ptr<storage::Database> db;
  std::unique_ptr<UserMemory> memory;
};

TEST_F(UserMemoryStore, RememberNormalisesCategorisesAndMerges) {
  const auto id = memory->remember("Uses Chrome daily....", std::nullopt, "explicit");
  ASSERT_TRUE(id);
  EXPECT_GT(*id, 0);
  // Nothing is left after trimming spaces and dots; an id of 0 says that no fact was stored,
  // without being an error.
  EXPECT_EQ(memory->remember("  .  "), 0);
  // The first call lost its trailing dots, so this text is equal to it. The fact is merged: same
  // id, one row, seen_count 2, and the confidence still 0.9.
  EXPECT_EQ(*memory->remember("Uses Chrome daily", std::nullopt, "explicit"), *id);
  const Json rows = facts();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["fact"], "Uses Chrome daily");
  EXPECT_EQ(rows[0]["category"], "apps");
  EXPECT_DOUBLE_EQ(rows[0]["confidence"].get<double>(), 0.9);
  EXPECT_EQ(rows[0]["seen_count"], 2);

  ASSERT_TRUE(memory->remember("user sleeps late"));
  EXPECT_DOUBLE_EQ(facts()[0]["confidence"].get<double>(), 0.45);  // observed by default

  // Long facts keep 200 characters, trimmed, and an ellipsis.
  const std::string long_fact = std::string(199, 'x') + " " + std::string(50, 'y');
  ASSERT_TRUE(memory->remember(long_fact));
  EXPECT_EQ(facts()[0]["fact"], std::string(199, 'x') + "…");
}

TEST_F(UserMemoryStore, ForgetByStatedFactRemovesBothSpellings) {
  ASSERT_TRUE(memory->remember(*extract_explicit_fact("remember that I play Valorant"), std::nullopt, "explicit"));
  // Stored as a second fact, since it is lower-cased and merging tells capitals apart.
  ASSERT_TRUE(memory->remember(*extract_explicit_fact("I play Valorant"), std::nullopt, "explicit"));
  ASSERT_TRUE(memory->remember("user's laptop is a ThinkPad", std::nullopt, "explicit"));
  EXPECT_EQ(*memory->count(), 3);
  // Forgetting ignores case, so one target removes both spellings and the count returned is 2.
  EXPECT_EQ(*memory->forget(*extract_forget_target("forget that I play valorant")), 2);
  EXPECT_EQ(*memory->count(), 1);
  EXPECT_EQ(*memory->clear(), 1);
  EXPECT_EQ(*memory->count(), 0);
}

TEST_F(UserMemoryStore, RecallFollowsTheSettingAndConfidence) {
  ASSERT_TRUE(memory->remember("user plays valorant", std::nullopt, "explicit"));
  // Separates the two last_seen times, which settle the order of facts with equal confidence: the
  // older comes first.
  os.clock.wall += std::chrono::hours(1);
  ASSERT_TRUE(memory->remember("user is a engineer", std::nullopt, "explicit"));
  // A confidence of 0.3 is too low for the prompt, though the fact is stored and counted below.
  ASSERT_TRUE(memory->remember("faint guess", std::nullopt, "observed", 0.3));
  EXPECT_EQ(*memory->recall_for_prompt(),
            "What you know about this user:\n- user plays valorant\n- user is a engineer");
  ASSERT_TRUE(db->set_setting("memory_enabled", "false"));
  EXPECT_EQ(*memory->recall_for_prompt(), "");
  ASSERT_TRUE(db->set_setting("memory_enabled", "True"));  // only exactly "true" turns it on
  EXPECT_EQ(*memory->recall_for_prompt(), "");
  EXPECT_EQ(*memory->count(), 3) << "the setting only keeps facts out of the prompt";
}

TEST_F(UserMemoryStore, GameInterestAndVerdicts) {
  ASSERT_TRUE(memory->note_game_interest("  Elden Ring ", "fail"));
  // The name is trimmed and lower-cased, so this repeats the call above and adds no rows.
  ASSERT_TRUE(memory->note_game_interest("elden ring", "fail"));
  // "maybe" leaves no verdict fact, just the interest; the blank name on the next line succeeds
  // but stores nothing. With the two facts for the first game that makes three rows.
  ASSERT_TRUE(memory->note_game_interest("valorant", "maybe"));
  ASSERT_TRUE(memory->note_game_interest("   "));
  const Json rows = facts();
  ASSERT_EQ(rows.size(), 3u);
  // Looked up by wording, because facts noted at the same fake time have no order to rely on.
  std::map<std::string, Json> by_fact;
  for (const Json& r : rows) by_fact[r["fact"]] = r;
  EXPECT_EQ(by_fact["user asked about running elden ring"]["seen_count"], 2);
  EXPECT_DOUBLE_EQ(by_fact["user asked about running elden ring"]["confidence"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(by_fact["elden ring verdict on this pc: fail"]["confidence"].get<double>(), 0.4);
  EXPECT_EQ(by_fact["elden ring verdict on this pc: fail"]["category"], "games");
  EXPECT_TRUE(by_fact.contains("user asked about running valorant"));
}

}  // namespace
}  // namespace tavro::assistant
