#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tavro::storage::sqlite {

// One prepared statement. Values only ever reach SQL through the bind calls.
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Positions count from 1, as in SQL's "?" parameters.
  Result<void> bind(int position, std::int64_t value);
  Result<void> bind(int position, int value) { return bind(position, std::int64_t{value}); }
  Result<void> bind(int position, double value);
  Result<void> bind(int position, std::string_view value);
  Result<void> bind(int position, const std::string& value) { return bind(position, std::string_view(value)); }
  Result<void> bind(int position, const char* value) { return bind(position, std::string_view(value)); }
  Result<void> bind(int position, std::nullptr_t);
  template <class T>
  Result<void> bind(int position, const std::optional<T>& value) {
    if (!value) return bind(position, nullptr);
    return bind(position, *value);
  }

  // Binds the values to the parameters 1, 2, ... in order.
  template <class... Values>
  Result<void> bind_all(const Values&... values) {
    int position = 0;
    Result<void> result;
    ((result = result ? bind(++position, values) : result), ...);
    return result;
  }

  // True when a row is ready to be read, false when the statement is done.
  Result<bool> step();
  // Steps to the end, discarding rows.
  Result<void> run();

  // Reading the current row by column name. A name that the statement does not return is a
  // mistake in our own SQL and throws std::out_of_range (turned into a failure by the
  // transaction).
  bool is_null(std::string_view column) const;
  std::int64_t int64(std::string_view column) const;
  double real(std::string_view column) const;
  std::string text(std::string_view column) const;
  std::optional<std::string> optional_text(std::string_view column) const;
  // The whole row keyed by column name in column order: NULL → null, INTEGER → integer,
  // REAL → number, TEXT (and BLOB) → string.
  OrderedJson row_json() const;

 private:
  int index_of(std::string_view column) const;
  Result<void> check_bind(int rc);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Steps through every row: a JSON array of row_json() objects.
Result<OrderedJson> all_rows(Statement& statement);
// The first row as row_json(), or null when there is none.
Result<OrderedJson> first_row(Statement& statement);

}  // namespace tavro::storage::sqlite
