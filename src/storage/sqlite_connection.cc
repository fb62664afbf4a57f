/*
 * Wraps a SQLite handle so that it has one owner and its error codes become Results. Both open
 * functions hand the raw handle to a Connection once opening has succeeded, and from then on the
 * destructor closes it.
 */
#include "storage/sqlite_connection.h"

#include <sqlite3.h>

#include <string>
#include <utility>

namespace tavro::storage::sqlite {

Result<Connection> Connection::open(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, which is why two threads must not
  // use it at once.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle and must be copied before the close. The handle is null
    // when SQLite could not allocate it.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return fail(std::move(message));
  }
  Connection connection(db);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (auto r = connection.exec("PRAGMA journal_mode=WAL"); !r) return std::unexpected(r.error());
  if (auto r = connection.exec("PRAGMA foreign_keys=ON"); !r) return std::unexpected(r.error());
  return connection;
}

Result<Connection> Connection::open_read_only(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return fail(std::move(message));
  }
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

// sqlite3_close refuses while a statement is still open, so each Statement has to be destroyed
// before its Connection. On a moved-from object the handle is null and the call does nothing.
Connection::~Connection() { sqlite3_close(db_); }

Result<void> Connection::exec(std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  char* error = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return {};
  std::string message = error ? error : sqlite3_errmsg(db_);
  sqlite3_free(error);
  return fail(std::move(message));
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(sqlite3_errmsg(db_));
  }
  return Statement(db_, stmt);
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace tavro::storage::sqlite
