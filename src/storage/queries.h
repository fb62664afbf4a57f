#pragma once

#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "storage/sqlite_connection.h"

namespace tavro::storage {

// One-shot statements: prepare sql, bind the values to its "?" parameters in order, run it.

template <class... Values>
Result<void> run_sql(sqlite::Connection& connection, std::string_view sql, const Values&... values) {
  auto statement = connection.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(values...); !bound) return bound;
  return statement->run();
}

// Like run_sql, then the number of rows changed.
template <class... Values>
Result<std::int64_t> change_sql(sqlite::Connection& connection, std::string_view sql, const Values&... values) {
  if (auto done = run_sql(connection, sql, values...); !done) return std::unexpected(done.error());
  return connection.changes();
}

// Every row as a JSON array of row objects.
template <class... Values>
Result<OrderedJson> query_rows(sqlite::Connection& connection, std::string_view sql, const Values&... values) {
  auto statement = connection.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(values...); !bound) return std::unexpected(bound.error());
  return sqlite::all_rows(*statement);
}

// The first row as an object, or null.
template <class... Values>
Result<OrderedJson> query_row(sqlite::Connection& connection, std::string_view sql, const Values&... values) {
  auto statement = connection.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(values...); !bound) return std::unexpected(bound.error());
  return sqlite::first_row(*statement);
}

// The first column of the first row as an integer (0 when there is no row).
template <class... Values>
Result<std::int64_t> query_int(sqlite::Connection& connection, std::string_view sql, const Values&... values) {
  auto row = query_row(connection, sql, values...);
  if (!row) return std::unexpected(row.error());
  if (row->is_null() || row->empty() || !row->begin()->is_number_integer()) return 0;
  return row->begin()->template get<std::int64_t>();
}

}  // namespace tavro::storage
