// Text key-value settings over a table of defaults.
#include "storage/database.h"
#include "storage/queries.h"
#include "storage/settings_defaults.h"
#include "storage/text_form.h"

namespace tavro::storage {

using sqlite::Connection;

namespace {

// Inserts a new key or replaces the value of an existing one, so callers need not check first
// which case applies.
constexpr std::string_view kUpsertSettingSql =
    "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

}  // namespace

// Looks for a stored row first, then for a default, and ends with an empty text. An unknown key is
// therefore not a failure; only a failed read is.
Result<std::string> Database::get_setting(std::string_view key) {
  auto row = read(
      [&](Connection& connection) { return query_row(connection, "SELECT value FROM settings WHERE key = ?", key); });
  if (!row) return std::unexpected(row.error());
  // A stored value that does not arrive as a string is passed over in favour of the default.
  if (!row->is_null() && (*row)["value"].is_string()) return (*row)["value"].get<std::string>();
  if (auto fallback = setting_default(key)) return std::string(*fallback);
  return std::string();
}

Result<void> Database::set_setting(std::string_view key, std::string_view value) {
  return write([&](Connection& connection) { return run_sql(connection, kUpsertSettingSql, key, value); });
}

Result<std::map<std::string, std::string>> Database::get_all_settings() {
  auto rows = read([](Connection& connection) { return query_rows(connection, "SELECT key, value FROM settings"); });
  if (!rows) return std::unexpected(rows.error());
  std::map<std::string, std::string> settings;
  // Defaults go in first so that stored rows overwrite them; stored keys without a default are
  // added as well.
  for (const auto& entry : SETTINGS_DEFAULTS) settings[std::string(entry.key)] = std::string(entry.value);
  for (const auto& row : *rows) {
    // value is NOT NULL TEXT, but a value stored by another tool may carry another type.
    const auto& value = row["value"];
    settings[row["key"].get<std::string>()] = value.is_string() ? value.get<std::string>() : to_json_text(value);
  }
  return settings;
}

// Stops at the first key that fails and hands that failure to write(). Keys are not checked
// against SETTINGS_DEFAULTS. The number 30 is stored as "30", while a JSON true becomes "True",
// which differs from the "true" used in the defaults.
Result<void> Database::set_settings(const Json& settings) {
  if (!settings.is_object()) return fail("settings must be a JSON object");
  return write([&](Connection& connection) -> Result<void> {
    for (const auto& [key, value] : settings.items()) {
      if (auto stored = run_sql(connection, kUpsertSettingSql, key, setting_text(value)); !stored) return stored;
    }
    return {};
  });
}


}  // namespace tavro::storage
