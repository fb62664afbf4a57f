#pragma once

#include "base/result.h"
#include "storage/sqlite_connection.h"

namespace tavro::storage {

inline constexpr int kSchemaVersion = 1;

// Creates whatever of the schema is missing and records the schema version when none is recorded;
// safe to run on an existing file. Runs inside the caller's transaction.
Result<void> create_schema(sqlite::Connection& connection);

}  // namespace tavro::storage
