// The facts the assistant remembers about the user.
#include <algorithm>
#include <charconv>

#include "storage/database.h"
#include "storage/queries.h"
#include "storage/text_form.h"

namespace tavro::storage {

using sqlite::Connection;

namespace {

// One statement, so that concurrent remembering of the same fact neither loses a count nor trips
// over the uniqueness of fact.
constexpr std::string_view kRememberSql = R"sql(
INSERT INTO user_memory (fact, category, source, confidence, last_seen) VALUES (?, ?, ?, ?, ?)
ON CONFLICT(fact) DO UPDATE SET
  seen_count = user_memory.seen_count + 1,
  last_seen = excluded.last_seen,
  confidence = MAX(user_memory.confidence, excluded.confidence),
  source = CASE WHEN user_memory.source = 'explicit' OR excluded.source = 'explicit'
                THEN 'explicit' ELSE user_memory.source END,
  category = COALESCE(excluded.category, user_memory.category)
)sql";

bool all_decimal_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Result<std::int64_t> Database::remember_fact(std::string_view fact, std::optional<std::string> category,
                                             std::string_view source, double confidence) {
  const std::string_view text = strip_text(fact);
  if (text.empty()) return 0;
  const std::string now = now_text();
  return write([&](Connection& connection) -> Result<std::int64_t> {
    if (auto stored = run_sql(connection, kRememberSql, text, category, source, confidence, now); !stored)
      return std::unexpected(stored.error());
    return query_int(connection, "SELECT id FROM user_memory WHERE fact = ?", text);
  });
}

Result<std::int64_t> Database::forget_fact(const std::variant<std::int64_t, std::string>& fact_or_id) {
  std::optional<std::int64_t> id;
  std::string_view text;
  if (const auto* number = std::get_if<std::int64_t>(&fact_or_id)) {
    id = *number;
  } else {
    const std::string& raw = std::get<std::string>(fact_or_id);
    text = strip_text(raw);
    if (text.empty()) return 0;
    if (all_decimal_digits(raw)) {
      std::int64_t parsed = 0;
      const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), parsed);
      // Too many digits for any id: nothing can match.
      if (ec != std::errc() || end != raw.data() + raw.size()) return 0;
      id = parsed;
    }
  }
  return write([&](Connection& connection) {
    if (id) return change_sql(connection, "DELETE FROM user_memory WHERE id = ?", *id);
    // The text keeps LIKE's meaning of "%" and "_": forgetting "a_c" also forgets "abc".
    return change_sql(connection, "DELETE FROM user_memory WHERE fact = ? OR fact LIKE '%' || ? || '%'", text, text);
  });
}

Result<OrderedJson> Database::list_memory(std::int64_t limit, std::optional<std::string> category,
                                          double min_confidence) {
  return read([&](Connection& connection) {
    if (category && !category->empty()) {
      return query_rows(connection,
                        "SELECT * FROM user_memory WHERE confidence >= ? AND category = ? "
                        "ORDER BY last_seen DESC, id DESC LIMIT ?",
                        min_confidence, *category, limit);
    }
    return query_rows(connection,
                      "SELECT * FROM user_memory WHERE confidence >= ? ORDER BY last_seen DESC, id DESC LIMIT ?",
                      min_confidence, limit);
  });
}

Result<std::int64_t> Database::clear_memory(std::optional<std::string> category) {
  return write([&](Connection& connection) {
    if (category && !category->empty())
      return change_sql(connection, "DELETE FROM user_memory WHERE category = ?", *category);
    return change_sql(connection, "DELETE FROM user_memory");
  });
}

Result<std::int64_t> Database::memory_count() {
  return read([](Connection& connection) { return query_int(connection, "SELECT COUNT(*) FROM user_memory"); });
}

}  // namespace tavro::storage
