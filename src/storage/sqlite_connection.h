#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "storage/sqlite_statement.h"

struct sqlite3;

namespace tavro::storage::sqlite {

// How long a connection that meets another one's lock waits before its operation fails.
inline constexpr int kBusyTimeoutMs = 5000;

// One open database connection, closed with this object. Never shared between threads.
class Connection {
 public:
  // Opens (creating when missing) with the busy timeout, write-ahead logging and foreign keys on.
  static Result<Connection> open(const std::filesystem::path& path);
  // Opens an existing file to read only, changing nothing in it (no journal mode is set): for
  // reading what can still be read from a damaged file.
  static Result<Connection> open_read_only(const std::filesystem::path& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // For SQL without values only (schema, transaction control).
  Result<void> exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  // False once SQLite has rolled an open transaction back by itself (after a severe error).
  bool in_transaction() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace tavro::storage::sqlite
