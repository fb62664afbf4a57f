#include "app/startup.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "app/page_assets.h"
#include "base/error_log.h"
#include "platform/data_folder.h"
#include "storage/database.h"

namespace tavro::app {

namespace fs = std::filesystem;

namespace {
Result<void> make_folder(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) return fail("Cannot create the folder " + p.string() + ": " + ec.message());
  return {};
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
  for (const fs::path& folder : {app.paths.base, app.paths.reports, app.paths.logs})
    if (auto made = make_folder(folder); !made) return std::unexpected(made.error());

  // The error log comes first so that whatever goes wrong below is on record.
  set_error_log_file(app.paths.error_log);

  auto db = storage::Database::open(app.paths.database, platform.clock, platform.random);
  if (!db) return fail("Cannot open the database " + app.paths.database.string() + ": " + db.error().message);
  app.db = std::make_unique<storage::Database>(std::move(*db));

  if (auto migrated = app.db->migrate_from_txt(app.paths.legacy_history); !migrated)
    log_error("Could not import " + app.paths.legacy_history.string() + ": " + migrated.error().message);

  auto main_page = read_page(platform.env, "index.html");
  if (!main_page) return std::unexpected(main_page.error());
  app.main_page = std::move(*main_page);
  auto hud_page = read_page(platform.env, "hud.html");
  if (!hud_page) return std::unexpected(hud_page.error());
  app.hud_page = std::move(*hud_page);
  return app;
}

}  // namespace tavro::app
