#include "app/data_open.h"

#include <system_error>

#include "base/error_log.h"
#include "platform/data_folder.h"
#include "storage/database.h"

namespace tavro::app {

namespace fs = std::filesystem;

Result<OpenedData> open_data(platform::Platform& platform) {
  OpenedData data;
  data.paths = DataPaths::below(platform::data_folder(platform.env, platform.folders));
  for (const fs::path& folder : {data.paths.base, data.paths.reports, data.paths.logs}) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("Cannot create the folder " + folder.string() + ": " + ec.message());
  }

  // The error log comes first so that whatever goes wrong below is on record.
  set_error_log_file(data.paths.error_log);

  auto db = storage::Database::open(data.paths.database, platform.clock, platform.random);
  if (!db) return fail("Cannot open the database " + data.paths.database.string() + ": " + db.error().message);
  data.db = std::make_unique<storage::Database>(std::move(*db));

  if (auto migrated = data.db->migrate_from_txt(data.paths.legacy_history); !migrated)
    log_error("Could not import " + data.paths.legacy_history.string() + ": " + migrated.error().message);
  return data;
}

}  // namespace tavro::app
