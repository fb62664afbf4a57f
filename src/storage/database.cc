#include "storage/database.h"

#include <system_error>
#include <utility>

#include "base/local_time.h"
#include "platform/data_folder.h"
#include "storage/schema.h"

namespace tavro::storage {

std::filesystem::path database_file(const std::filesystem::path& data_folder) {
  return data_folder / "data" / "dovrakel.db";
}

Database::Database(std::filesystem::path path, platform::Clock& clock, platform::Random& random)
    : path_(std::move(path)), clock_(&clock), random_(&random) {}

Result<Database> Database::open(std::filesystem::path path, platform::Clock& clock, platform::Random& random) {
  if (path.has_parent_path()) {
    if (auto made = platform::make_private_folder(path.parent_path()); !made)
      return fail("cannot create " + path.parent_path().string() + ": " + made.error().message);
  }
  // Made before SQLite opens it: SQLite gives its -wal and -shm files the mode of the database.
  platform::make_private_file(path, true);
  Database database(std::move(path), clock, random);
  if (auto initialised = database.init_db(); !initialised) return std::unexpected(initialised.error());
  for (const char* side : {"-wal", "-shm"}) {
    std::filesystem::path file = database.path();
    file += side;
    platform::make_private_file(file);
  }
  return database;
}

Result<void> Database::init_db() {
  return write([](sqlite::Connection& connection) { return create_schema(connection); });
}

std::string Database::now_text() const { return format_datetime(clock_->local(clock_->now())); }

}  // namespace tavro::storage
