/*
 * Sets up the tables and indexes for scans, settings and remembered facts, and stamps the file
 * with a schema version. The script runs first because the version insert needs its table; the
 * first failure ends the work and is returned to the caller.
 */
#include "storage/schema.h"

namespace tavro::storage {

namespace {

// IF NOT EXISTS looks at the name only, so a column added here does not reach a table that already
// exists in a user's file.
constexpr std::string_view kSchemaSql = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (
  version INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS scans (
  id TEXT PRIMARY KEY,
  start_time TEXT NOT NULL,
  end_time TEXT,
  duration_ms INTEGER,
  status TEXT NOT NULL DEFAULT 'running',
  score INTEGER,
  issues INTEGER DEFAULT 0,
  summary TEXT,
  data_json TEXT,
  report_path TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now','localtime'))
);
CREATE INDEX IF NOT EXISTS idx_scans_start ON scans(start_time DESC);
CREATE INDEX IF NOT EXISTS idx_scans_status ON scans(status);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS user_memory (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  fact TEXT NOT NULL UNIQUE,
  category TEXT,
  source TEXT NOT NULL DEFAULT 'observed',
  confidence REAL NOT NULL DEFAULT 0.5,
  seen_count INTEGER NOT NULL DEFAULT 1,
  last_seen TEXT NOT NULL DEFAULT (datetime('now','localtime')),
  created_at TEXT NOT NULL DEFAULT (datetime('now','localtime'))
);
CREATE INDEX IF NOT EXISTS idx_memory_cat ON user_memory(category);
CREATE INDEX IF NOT EXISTS idx_memory_last ON user_memory(last_seen DESC);
)sql";

}  // namespace

Result<void> create_schema(sqlite::Connection& connection) {
  if (auto created = connection.exec(kSchemaSql); !created) return created;
  // The SELECT yields one row only while schema_version is empty, so a file that already records a
  // version keeps its number.
  auto insert = connection.prepare(
      "INSERT INTO schema_version (version) SELECT ? WHERE NOT EXISTS (SELECT 1 FROM schema_version)");
  if (!insert) return std::unexpected(insert.error());
  if (auto bound = insert->bind_all(kSchemaVersion); !bound) return bound;
  return insert->run();
}

}  // namespace tavro::storage
