#include "app/startup.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "app/page_assets.h"
#include "base/error_log.h"
#include "platform/data_folder.h"
#include "storage/database.h"
#include "storage/recovery.h"

namespace tavro::app {

namespace fs = std::filesystem;

namespace {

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

Result<std::string> read_page(const platform::Environment& env, const std::string& file_name) {
  const auto dir = env.get("TAVRO_PAGE_DIR");
  if (!dir || dir->empty()) return std::string(file_name == "hud.html" ? embedded_hud_page() : embedded_main_page());
  const fs::path file = fs::path(*dir) / file_name;
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("The page file " + file.string() + " is missing or cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Result<LoadedApp> run_load_phase(platform::Platform& platform) {
  LoadedApp app;
  app.paths = DataPaths::below(platform::data_folder(platform.env, platform.folders));
  for (const fs::path& folder : {app.paths.base, app.paths.reports, app.paths.logs}) {
    if (auto made = platform::make_private_folder(folder); !made) return std::unexpected(made.error());
    platform::make_private_contents(folder);  // files earlier versions left open to others
  }
  platform::make_private_contents(app.paths.data);

  // The error log comes first so that whatever goes wrong below is on record.
  platform::make_private_file(app.paths.error_log, true);
  set_error_log_file(app.paths.error_log);

  auto db = storage::open_or_recover(app.paths.database, platform.clock, platform.random);
  if (!db) return fail("Cannot open the database " + app.paths.database.string() + ": " + db.error().message);
  if (const auto& r = db->recovery) {
    log_error("The database " + app.paths.database.string() + " was damaged (" + r->reason + "). It was moved to " +
              r->moved_to.string() + " and a fresh database was started; " + std::to_string(r->settings_kept) +
              " settings were carried over");
    app.notice = damaged_database_notice(*r);
  }
  app.db = std::make_unique<storage::Database>(std::move(db->db));

  log_legacy_import(app.paths.legacy_history, app.db->import_legacy_history(app.paths.legacy_history));

  auto main_page = read_page(platform.env, "index.html");
  if (!main_page) return std::unexpected(main_page.error());
  app.main_page = std::move(*main_page);
  auto hud_page = read_page(platform.env, "hud.html");
  if (!hud_page) return std::unexpected(hud_page.error());
  app.hud_page = std::move(*hud_page);
  return app;
}

std::string display_problem(const std::string& toolkit_message, const platform::Environment& env) {
  const std::string x11 = env.get("DISPLAY").value_or("");
  const std::string wayland = env.get("WAYLAND_DISPLAY").value_or("");
  if (x11.empty() && wayland.empty()) return "no display is set: DISPLAY and WAYLAND_DISPLAY are empty";
  std::string message = toolkit_message;
  while (!message.empty() && (message.back() == ' ' || message.back() == ':')) message.pop_back();
  if (message.empty()) message = "Cannot open display";
  std::string tried;
  if (!x11.empty()) tried = "DISPLAY=" + x11;
  if (!wayland.empty()) tried += (tried.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
  return message + " (" + tried + ")";
}

void settle_previous_run(LoadedApp& app) {
  if (auto failed = app.db->fail_abandoned_scans(ABANDONED_SCAN_REASON); !failed)
    log_error("Could not close the scans of the previous run: " + failed.error().message);
}

}  // namespace tavro::app
