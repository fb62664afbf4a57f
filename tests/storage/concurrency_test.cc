#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "database_fixture.h"

namespace tavro::storage::testing {
namespace {

class ConcurrencyTest : public DatabaseTest {};

// Every thread has its own connections; the upsert is one statement, so no count may be lost and
// no call may fail on the uniqueness of the fact or on the busy database. The writes are few
// enough that, committed one after another on two slow processors, they stay well inside the
// 5 s busy timeout.
TEST_F(ConcurrencyTest, ManyThreadsRememberingTheSameFactsLoseNoCount) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  const std::vector<std::string> facts = {"uses steam", "plays chess", "likes tea", "works nights", "owns a cat"};
  std::atomic<int> failures{0};
  std::atomic<bool> go{false};
  std::vector<std::string> messages(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        const std::string& fact = facts[static_cast<std::size_t>(t + i) % facts.size()];
        const char* source = (t + i) % 7 == 0 ? "explicit" : "observed";
        auto id = database().remember_fact(fact, std::nullopt, source, 0.1 + 0.01 * t);
        if (!id || *id <= 0) {
          ++failures;
          if (!id) messages[static_cast<std::size_t>(t)] = id.error().message;
        }
        // Readers run alongside the writers.
        if (i % 10 == 0 && !database().list_memory(5)) ++failures;
      }
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  for (const auto& message : messages) EXPECT_EQ(message, "");
  const OrderedJson rows = value_of(database().list_memory(100));
  ASSERT_EQ(rows.size(), facts.size());
  std::int64_t total = 0;
  for (const auto& row : rows) {
    total += row["seen_count"].get<std::int64_t>();
    EXPECT_EQ(row["seen_count"], kThreads * kRounds / static_cast<int>(facts.size())) << row["fact"];
    EXPECT_DOUBLE_EQ(row["confidence"].get<double>(), 0.1 + 0.01 * (kThreads - 1)) << row["fact"];
    EXPECT_EQ(row["source"], "explicit") << row["fact"];
  }
  EXPECT_EQ(total, kThreads * kRounds);
}

TEST_F(ConcurrencyTest, ScansCreatedFromManyThreadsAllArrive) {
  constexpr int kThreads = 8;
  constexpr int kScans = 10;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kScans; ++i) {
        // Ids of our own: FakeRandom's byte pattern repeats after 16 ids.
        auto id = database().create_scan("scan-" + std::to_string(t) + "-" + std::to_string(i));
        if (!id || !database().complete_scan(*id, 80, 1, "s", OrderedJson::object(), "", 5)) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(value_of(database().scan_count()), kThreads * kScans);
  EXPECT_EQ(value_of(database().list_scans(1000, 0, "completed")).size(), std::size_t{kThreads * kScans});
}

}  // namespace
}  // namespace tavro::storage::testing
