#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "storage/database.h"

namespace tavro::storage::testing {

// A fresh database file in a temporary folder, opened the way the application opens it.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open(database_file(dir.path()), clock, random);
    ASSERT_TRUE(opened) << opened.error().message;
    db.emplace(std::move(*opened));
  }

  // Sets the fake clock to a wall time; the fake's local time is UTC.
  void set_time(std::chrono::sys_days day, std::chrono::seconds time_of_day = {}) { clock.wall = day + time_of_day; }

  Database& database() { return *db; }

  fakes::TempDir dir;
  fakes::FakeClock clock;
  fakes::FakeRandom random;
  std::optional<Database> db;
};

// Unwraps a Result in a test, failing the test with the database's message.
template <class T>
T value_of(Result<T> result) {
  EXPECT_TRUE(result) << result.error().message;
  if (!result) return T{};
  return std::move(*result);
}

inline void expect_ok(const Result<void>& result) { EXPECT_TRUE(result) << result.error().message; }

}  // namespace tavro::storage::testing
