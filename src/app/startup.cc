/*
 * Gathers what the app needs before it shows anything: it opens the data, then reads the two
 * pages, and returns the first error it meets. The other functions serve later moments: explaining
 * a display that would not open, and closing scans left by an earlier run, which uses the database
 * and paths stored in LoadedApp.
 */
#include "app/startup.h"

#include <fstream>
#include <sstream>

#include "app/data_open.h"
#include "app/page_assets.h"
#include "base/error_log.h"
#include "platform/file_lock.h"
#include "scan/scan_service.h"
#include "storage/database.h"

namespace tavro::app {

namespace fs = std::filesystem;

Result<std::string> read_page(const platform::Environment& env, const std::string& file_name) {
  const auto dir = env.get("TAVRO_PAGE_DIR");
  // An empty variable counts as unset. Any name but "hud.html" gets the embedded main page.
  if (!dir || dir->empty()) return std::string(file_name == "hud.html" ? embedded_hud_page() : embedded_main_page());
  const fs::path file = fs::path(*dir) / file_name;
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("The page file " + file.string() + " is missing or cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Result<LoadedApp> run_load_phase(platform::Platform& platform) {
  auto data = open_data(platform);
  if (!data) return std::unexpected(data.error());
  LoadedApp app;
  app.paths = std::move(data->paths);
  app.db = std::move(data->db);
  app.notice = std::move(data->notice);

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
  // "Cannot open display: " loses its trailing colon and space here, so with DISPLAY=:0 the result
  // is "Cannot open display (DISPLAY=:0)".
  std::string message = toolkit_message;
  while (!message.empty() && (message.back() == ' ' || message.back() == ':')) message.pop_back();
  if (message.empty()) message = "Cannot open display";
  std::string tried;
  if (!x11.empty()) tried = "DISPLAY=" + x11;
  if (!wayland.empty()) tried += (tried.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
  return message + " (" + tried + ")";
}

void settle_previous_run(LoadedApp& app) {
  // A scan that the command line runs right now holds the scan lock: its entry is not abandoned.
  auto lock = platform::try_lock_file(app.paths.base / scan::SCAN_LOCK_FILE);
  // Only an attempt that worked but got no lock means another holder. If the attempt itself
  // failed, the clean-up still goes on.
  if (lock && !*lock) return;
  // A failure here is logged and does not stop the caller.
  if (auto failed = app.db->fail_abandoned_scans(ABANDONED_SCAN_REASON); !failed)
    log_error("Could not close the scans of the previous run: " + failed.error().message);
}

}  // namespace tavro::app
