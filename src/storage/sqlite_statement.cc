/*
 * Runs prepared statements and turns their rows into typed values or JSON. A statement is bound
 * first, then stepped; the column readers work on the row that the latest successful step made
 * current. all_rows and first_row build on step and row_json. Failures of binding and stepping
 * come back as Results carrying the connection's latest error message, so the Connection has to
 * outlive the Statement.
 */
#include "storage/sqlite_statement.h"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

namespace tavro::storage::sqlite {

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Result<void> Statement::check_bind(int rc) {
  if (rc == SQLITE_OK) return {};
  return fail(sqlite3_errmsg(db_));
}

Result<void> Statement::bind(int position, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, position, value));
}

Result<void> Statement::bind(int position, double value) {
  return check_bind(sqlite3_bind_double(stmt_, position, value));
}

Result<void> Statement::bind(int position, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may go away before
  // the step. A view with a null data pointer is bound as NULL, not as empty text.
  return check_bind(sqlite3_bind_text64(stmt_, position, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> Statement::bind(int position, std::nullptr_t) { return check_bind(sqlite3_bind_null(stmt_, position)); }

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(sqlite3_errmsg(db_));
}

// Even an INSERT or UPDATE without rows to return does its work only when stepped, so binding
// alone changes nothing.
Result<void> Statement::run() {
  for (;;) {
    auto more = step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
  }
}

// Compares names exactly, case included, and takes the first match when two columns share a name.
int Statement::index_of(std::string_view column) const {
  const int count = sqlite3_column_count(stmt_);
  for (int i = 0; i < count; ++i) {
    if (column == sqlite3_column_name(stmt_, i)) return i;
  }
  throw std::out_of_range("no column named " + std::string(column));
}

bool Statement::is_null(std::string_view column) const {
  return sqlite3_column_type(stmt_, index_of(column)) == SQLITE_NULL;
}

// SQLite reads NULL as 0 here; is_null tells the two apart.
std::int64_t Statement::int64(std::string_view column) const { return sqlite3_column_int64(stmt_, index_of(column)); }

double Statement::real(std::string_view column) const { return sqlite3_column_double(stmt_, index_of(column)); }

std::string Statement::text(std::string_view column) const {
  const int i = index_of(column);
  // The text has to be fetched before its length, because fetching may convert the value and
  // sqlite3_column_bytes then counts the converted form. Using that length keeps zero bytes inside
  // the text.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  if (!data) return {};
  return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
}

// Keeps NULL apart from an empty text, which text() returns alike.
std::optional<std::string> Statement::optional_text(std::string_view column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

OrderedJson Statement::row_json() const {
  OrderedJson row = OrderedJson::object();
  const int count = sqlite3_column_count(stmt_);
  for (int i = 0; i < count; ++i) {
    const std::string name = sqlite3_column_name(stmt_, i);
    // Goes by the type of this row's value, not the column's declared type, so one column may give
    // different JSON types in different rows. The type is read before any call that could convert
    // the value.
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_NULL:
        row[name] = nullptr;
        break;
      case SQLITE_INTEGER:
        row[name] = static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
        break;
      case SQLITE_FLOAT:
        row[name] = sqlite3_column_double(stmt_, i);
        break;
      default: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        row[name] = data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
      }
    }
  }
  return row;
}

// A failure part way through drops the rows gathered so far, so a caller never takes a partial
// list for a full one.
Result<OrderedJson> all_rows(Statement& statement) {
  OrderedJson rows = OrderedJson::array();
  for (;;) {
    auto more = statement.step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return rows;
    rows.push_back(statement.row_json());
  }
}

// Steps once only; further rows stay unread.
Result<OrderedJson> first_row(Statement& statement) {
  auto more = statement.step();
  if (!more) return std::unexpected(more.error());
  if (!*more) return OrderedJson(nullptr);
  return statement.row_json();
}

}  // namespace tavro::storage::sqlite
