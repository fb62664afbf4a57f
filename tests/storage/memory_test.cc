/*
 * Exercises the store of remembered facts through its public calls: remembering, listing,
 * counting, forgetting and clearing. The tests write with remember_fact and read back through
 * list_memory, either as the single expected row or as a set of fact texts. A repeated fact merges
 * into its existing row, so the tests follow ids and seen counts as well as texts. The fixture's
 * fake clock supplies last_seen, and tests that depend on order or on fresh times advance it
 * between writes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "database_fixture.h"

namespace tavro::storage::testing {
namespace {

using namespace std::chrono_literals;

class MemoryTest : public DatabaseTest {
 protected:
  // Uses EXPECT because the ASSERT macros cannot appear in a function that returns a value. The
  // empty check keeps rows[0] from reading past the end after a failed count.
  OrderedJson only_row() {
    const OrderedJson rows = value_of(database().list_memory());
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? OrderedJson() : rows[0];
  }

  std::set<std::string> facts() {
    std::set<std::string> out;
    // The explicit limit of 1000 is far above the number of facts stored here, so the list is not
    // cut short. The set drops the order, which these callers don't test.
    for (const auto& row : value_of(database().list_memory(1000))) out.insert(row["fact"].get<std::string>());
    return out;
  }
};

TEST_F(MemoryTest, NewFactIsStoredWithItsDetails) {
  const std::int64_t id = value_of(database().remember_fact("  plays chess \n", "hobby", "explicit", 0.8));
  EXPECT_GT(id, 0);
  const OrderedJson row = only_row();
  EXPECT_EQ(row["id"], id);
  EXPECT_EQ(row["fact"], "plays chess");
  EXPECT_EQ(row["category"], "hobby");
  EXPECT_EQ(row["source"], "explicit");
  EXPECT_EQ(row["confidence"], 0.8);
  EXPECT_EQ(row["seen_count"], 1);
  // last_seen is pinned to the fake clock's time, while created_at is only checked to be
  // non-empty.
  EXPECT_EQ(row["last_seen"], "2026-03-14 09:26:53");
  EXPECT_FALSE(row["created_at"].get<std::string>().empty());
}

// With the optional arguments left out, the category is stored as null, not as empty text.
TEST_F(MemoryTest, DefaultsAreObservedHalfConfidentWithoutCategory) {
  ASSERT_GT(value_of(database().remember_fact("likes tea")), 0);
  const OrderedJson row = only_row();
  EXPECT_TRUE(row["category"].is_null());
  EXPECT_EQ(row["source"], "observed");
  EXPECT_EQ(row["confidence"], 0.5);
}

TEST_F(MemoryTest, RememberingAgainMergesIntoOneRow) {
  // The first three fields are the arguments of one call. An empty category means that the call
  // gives none.
  struct Step {
    std::optional<std::string> category;
    std::string source;
    double confidence;
    // Expected row afterwards.
    std::int64_t seen_count;
    std::string stored_source;
    double stored_confidence;
    std::optional<std::string> stored_category;
  };
  // The steps build on one another, so their order matters. Each column merges by its own rule: in
  // the last step the source stays "explicit" although the call says "observed", yet the
  // confidence still rises from 0.9 to 0.95.
  const Step steps[] = {
      {"games", "observed", 0.5, 1, "observed", 0.5, "games"},
      {std::nullopt, "explicit", 0.9, 2, "explicit", 0.9, "games"},  // explicit wins; category kept
      {std::nullopt, "observed", 0.3, 3, "explicit", 0.9, "games"},  // explicit and the higher confidence stay
      {"hobby", "observed", 0.95, 4, "explicit", 0.95, "hobby"},     // a given category replaces the stored one
  };
  std::int64_t first_id = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    // Moving the clock before each call gives every step its own expected last_seen, so a merge
    // that left the old time in place would fail from the second step on.
    clock.advance(1min);
    const std::int64_t id = value_of(database().remember_fact("owns a steam deck", s.category, s.source, s.confidence));
    // The first step inserts the row, and each later step must return that same id.
    if (i == 0) first_id = id;
    EXPECT_EQ(id, first_id) << "step " << i;
    const OrderedJson row = only_row();
    EXPECT_EQ(row["seen_count"], s.seen_count) << "step " << i;
    EXPECT_EQ(row["source"], s.stored_source) << "step " << i;
    EXPECT_DOUBLE_EQ(row["confidence"].get<double>(), s.stored_confidence) << "step " << i;
    // The dereference is valid because every step above expects a category.
    EXPECT_EQ(row["category"], *s.stored_category) << "step " << i;
    EXPECT_EQ(row["last_seen"], format_datetime(clock.local(clock.now()))) << "step " << i;
  }
}

// Neither source is explicit here, so the first one stays. This rules out a merge in which the
// latest source wins.
TEST_F(MemoryTest, StoredSourceStaysUnlessTheNewOneIsExplicit) {
  ASSERT_TRUE(database().remember_fact("uses linux", std::nullopt, "imported", 0.4));
  ASSERT_TRUE(database().remember_fact("uses linux", std::nullopt, "observed", 0.4));
  EXPECT_EQ(only_row()["source"], "imported");
}

TEST_F(MemoryTest, FactsAreTrimmedAndCaseSensitive) {
  const std::int64_t id = value_of(database().remember_fact("likes tea"));
  EXPECT_EQ(value_of(database().remember_fact("\tlikes tea\u3000")), id) << "Unicode white space is trimmed too";
  EXPECT_NE(value_of(database().remember_fact("Likes tea")), id);
  EXPECT_EQ(value_of(database().memory_count()), 2);
}

TEST_F(MemoryTest, EmptyFactTouchesNothing) {
  // A blank fact is a successful call that returns 0 in place of an id, not an error. Text that is
  // blank only after trimming behaves the same.
  EXPECT_EQ(value_of(database().remember_fact("")), 0);
  EXPECT_EQ(value_of(database().remember_fact(" \t\n ")), 0);
  EXPECT_EQ(value_of(database().memory_count()), 0);
}

class ForgetTest : public MemoryTest {
 protected:
  // Ids 1..12; several facts contain "12", and the fact with id 12 does not.
  void SetUp() override {
    // The base set-up has to run first, because the inserts below use the database.
    MemoryTest::SetUp();
    const char* texts[] = {
        "has 12 GB of RAM",    "Uses Steam daily", "room 112",   "likes STEAMED buns", "abc",          "a%c literally",
        "works at 12 Main St", "plays chess",      "owns a cat", "drinks coffee",      "tea at 12:00", "plain fact"};
    for (const char* text : texts) ASSERT_GT(value_of(database().remember_fact(text)), 0);
    // Guards the assumption behind the tests: if ids did not follow the order of insertion from 1,
    // the digit cases would prove nothing.
    ASSERT_EQ(id_of("plain fact"), 12);
  }

  // Returns 0 for an absent fact, which no stored fact has as its id, since the set-up requires
  // every id to be above 0.
  std::int64_t id_of(const std::string& fact) {
    for (const auto& row : value_of(database().list_memory(1000)))
      if (row["fact"] == fact) return row["id"].get<std::int64_t>();
    return 0;
  }
};

// As text, "12" would match four facts, among them "room 112" and "tea at 12:00". As an id it
// removes one row whose text has no digits at all, so the count of 1 tells the two readings apart.
TEST_F(ForgetTest, DigitsRemoveById) {
  EXPECT_EQ(value_of(database().forget_fact("12")), 1);
  EXPECT_EQ(facts().count("plain fact"), 0u);
  EXPECT_EQ(facts().count("has 12 GB of RAM"), 1u);
  EXPECT_EQ(facts().count("room 112"), 1u);

  // The integer overload takes an id directly. Id 1 belongs to the first fact inserted.
  EXPECT_EQ(value_of(database().forget_fact(std::int64_t{1})), 1);
  EXPECT_EQ(facts().count("has 12 GB of RAM"), 0u);
  EXPECT_EQ(value_of(database().forget_fact("999")), 0);
  // This number does not fit in 64 bits. It must come back as nothing removed, not as an error or
  // as a wrapped id that hits some row.
  EXPECT_EQ(value_of(database().forget_fact("99999999999999999999999")), 0);
}

// The blank cases matter most: as a "contains" pattern, empty text would match every fact, so it
// has to be handled as removing nothing. In "a_c" the underscore also takes the space in "owns a
// cat".
TEST_F(ForgetTest, OtherTextRemovesEveryFactContainingItAsALikePattern) {
  // Run in order on the same facts; each case lists exactly the facts it removes.
  const struct {
    std::string text;
    std::set<std::string> gone;
  } cases[] = {
      {"  steam ", {"Uses Steam daily", "likes STEAMED buns"}},  // trimmed, any ASCII case
      {"   ", {}},
      {"", {}},
      {"nothing like it", {}},
      {"a_c", {"abc", "a%c literally", "owns a cat"}},  // "_" is any one character
      {"F%CT", {"plain fact"}},                         // "%" is any run of characters
      {"tea at 12:00", {"tea at 12:00"}},               // digits among other text: not an id
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // The expectation starts from what is stored right now, so earlier cases are accounted for.
    // Comparing whole sets also catches a fact removed by mistake, which the returned count alone
    // might hide.
    std::set<std::string> expected = facts();
    for (const auto& fact : c.gone) expected.erase(fact);
    EXPECT_EQ(value_of(database().forget_fact(c.text)), static_cast<std::int64_t>(c.gone.size())) << "case " << i;
    EXPECT_EQ(facts(), expected) << "case " << i;
  }
}

TEST_F(MemoryTest, ListMemoryFiltersAndOrdersByLastSeen) {
  const struct {
    const char* fact;
    const char* category;
    double confidence;
  } facts_in_order[] = {{"oldest", "games", 0.9}, {"middle", "work", 0.2}, {"newest", "games", 0.6}};
  for (const auto& f : facts_in_order) {
    // An hour between writes gives each fact a distinct last_seen, so the order of the list is
    // unambiguous.
    clock.advance(1h);
    ASSERT_TRUE(database().remember_fact(f.fact, f.category, "observed", f.confidence));
  }
  const auto list = [&](std::int64_t limit, std::optional<std::string> category, double min) {
    std::vector<std::string> out;
    for (const auto& row : value_of(database().list_memory(limit, category, min)))
      out.push_back(row["fact"].get<std::string>());
    return out;
  };
  EXPECT_EQ(list(50, std::nullopt, 0.0), (std::vector<std::string>{"newest", "middle", "oldest"}));
  EXPECT_EQ(list(2, std::nullopt, 0.0), (std::vector<std::string>{"newest", "middle"}));
  EXPECT_EQ(list(50, "games", 0.0), (std::vector<std::string>{"newest", "oldest"}));
  // An empty category means no filter. The minimum is inclusive: "newest" at exactly 0.6 stays and
  // "middle" at 0.2 drops out.
  EXPECT_EQ(list(50, "", 0.6), (std::vector<std::string>{"newest", "oldest"}));
  // Both filters apply together: of the two games facts, 0.9 passes the minimum of 0.7 and 0.6
  // does not.
  EXPECT_EQ(list(50, "games", 0.7), (std::vector<std::string>{"oldest"}));

  clock.advance(1h);
  // This call merges into the existing row and refreshes its last_seen, which the list sorts by.
  ASSERT_TRUE(database().remember_fact("oldest"));
  EXPECT_EQ(list(1, std::nullopt, 0.0), (std::vector<std::string>{"oldest"})) << "remembering again moves it up";
}

TEST_F(MemoryTest, ClearMemoryByCategoryOrAll) {
  ASSERT_TRUE(database().remember_fact("a", "games"));
  ASSERT_TRUE(database().remember_fact("b", "games"));
  ASSERT_TRUE(database().remember_fact("c", "work"));
  ASSERT_TRUE(database().remember_fact("d"));
  EXPECT_EQ(value_of(database().clear_memory("games")), 2);
  EXPECT_EQ(value_of(database().memory_count()), 2);
  // Empty text clears everything left, here "c" and "d". If it meant "facts without a category",
  // only "d" would go and the count would be 1.
  EXPECT_EQ(value_of(database().clear_memory("")), 2);
  EXPECT_EQ(value_of(database().memory_count()), 0);
  EXPECT_EQ(value_of(database().clear_memory()), 0);
}

// By default SQLite may hand out a freed rowid again once the table is empty. A larger id here
// means that an id held from before a clear cannot point at a different fact later.
TEST_F(MemoryTest, IdsAreNeverReused) {
  const std::int64_t first = value_of(database().remember_fact("first"));
  ASSERT_EQ(value_of(database().clear_memory()), 1);
  EXPECT_GT(value_of(database().remember_fact("first")), first);
}

}  // namespace
}  // namespace tavro::storage::testing
