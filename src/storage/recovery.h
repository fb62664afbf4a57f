#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "storage/database.h"

namespace tavro::storage {

// What happened when the database file could not be used as it was.
struct DatabaseRecovery {
  std::string reason;                  // SQLite's message, e.g. "file is not a database"
  std::filesystem::path moved_to;      // the damaged file, kept next to where it was
  std::size_t settings_kept = 0;       // settings read from it and stored in the fresh file
};

struct OpenedDatabase {
  Database db;
  std::optional<DatabaseRecovery> recovery;
};

// True for SQLite's messages about a file that is damaged or is no database at all, as opposed
// to one that is merely busy, read-only or on a full disk (which must never cost the user data).
bool is_damaged_database_error(const std::string& message);

// Opens the database as Database::open does. A file that turns out to be damaged is moved aside
// under a dated name ("dovrakel.db.damaged-YYYYMMDD-HHMMSS", its -wal and -shm files with it), a
// fresh database takes its place, and the settings that can still be read from the old file are
// carried over. Any other failure is passed on and nothing is moved.
Result<OpenedDatabase> open_or_recover(const std::filesystem::path& path, platform::Clock& clock,
                                       platform::Random& random);

}  // namespace tavro::storage
