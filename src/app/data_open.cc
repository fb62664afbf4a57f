/*
 * Runs the storage part of start-up in a fixed order: private folders, the error log, the
 * database, then the old history. A folder or database that cannot be made ready ends start-up
 * with an error, while a failed history import is only logged. A recovered database still counts
 * as success, and the loss travels back in the notice.
 */
#include "app/data_open.h"

#include <system_error>

#include "base/error_log.h"
#include "platform/data_folder.h"
#include "storage/database.h"
#include "storage/recovery.h"

namespace tavro::app {

namespace fs = std::filesystem;

namespace {

// Logs problems only: with nothing skipped it stays silent, even when no scan was added. With 3
// skipped and 0 added the whole file is reported as holding no scans; with 3 skipped and 5 added
// both counts are given.
void log_legacy_import(const fs::path& file, const Result<storage::Database::LegacyImport>& done) {
  if (!done) {
    log_error("Could not import " + file.string() + ": " + done.error().message);
  } else if (done->skipped > 0 && done->added == 0) {
    log_error("The history file " + file.string() + " holds no scan lines (" + std::to_string(done->skipped) +
              " other lines); nothing was imported");
  } else if (done->skipped > 0) {
    log_error("The history file " + file.string() + ": " + std::to_string(done->added) + " scans imported, " +
              std::to_string(done->skipped) + " lines left out");
  }
}

Json damaged_database_notice(const storage::DatabaseRecovery& r) {
  return {{"kind", "database_damaged"},
          {"reason", r.reason},
          {"moved_to", r.moved_to.string()},
          {"settings_kept", r.settings_kept}};
}

}  // namespace

Result<OpenedData> open_data(platform::Platform& platform) {
  OpenedData data;
  data.paths = DataPaths::below(platform::data_folder(platform.env, platform.folders));
  // The base comes first because the other two lie inside it.
  for (const fs::path& folder : {data.paths.base, data.paths.reports, data.paths.logs}) {
    if (auto made = platform::make_private_folder(folder); !made) return std::unexpected(made.error());
    platform::make_private_contents(folder);  // files earlier versions left open to others
  }
  platform::make_private_contents(data.paths.data);

  // The error log comes first so that whatever goes wrong below is on record.
  platform::make_private_file(data.paths.error_log, true);
  set_error_log_file(data.paths.error_log);

  auto db = storage::open_or_recover(data.paths.database, platform.clock, platform.random);
  if (!db) return fail("Cannot open the database " + data.paths.database.string() + ": " + db.error().message);
  // Damage reaches the user twice, in the log and in the notice for the page.
  if (const auto& r = db->recovery) {
    log_error("The database " + data.paths.database.string() + " was damaged (" + r->reason + "). It was moved to " +
              r->moved_to.string() + " and a fresh database was started; " + std::to_string(r->settings_kept) +
              " settings were carried over");
    data.notice = damaged_database_notice(*r);
  }
  data.db = std::make_unique<storage::Database>(std::move(db->db));

  log_legacy_import(data.paths.legacy_history, data.db->import_legacy_history(data.paths.legacy_history));
  return data;
}

}  // namespace tavro::app
