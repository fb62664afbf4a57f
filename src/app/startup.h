#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/data_paths.h"
#include "base/json.h"
#include "base/result.h"
#include "platform/platform.h"

namespace tavro::storage {
class Database;
}

namespace tavro::app {

// What the load phase leaves for the run phase.
struct LoadedApp {
  DataPaths paths;
  std::unique_ptr<storage::Database> db;
  std::string main_page;
  std::string hud_page;
  // What the page tells the user once, at its first look (a damaged database moved aside).
  std::optional<Json> notice;
};

// The load phase, before anything is shown: the data folder and its "reports" and "logs"
// folders (only the user may enter them), the error log, the database (created or opened,
// schema made; a damaged file is moved aside for a fresh one), the import of the history kept by
// earlier versions, and the pages. A legacy history that cannot be imported is logged and
// start-up goes on; a page that cannot be read fails the load phase.
Result<LoadedApp> run_load_phase(platform::Platform& platform);

// What the previous process left behind, settled once this process knows it is the only
// instance: scans it left "running" are marked failed with ABANDONED_SCAN_REASON.
inline constexpr const char* ABANDONED_SCAN_REASON = "Tavro stopped before this scan finished.";
void settle_previous_run(LoadedApp& app);

// Why no display could be opened, with the display that was tried: the toolkit's own message
// ("Cannot open display: ") leaves the name out.
std::string display_problem(const std::string& toolkit_message, const platform::Environment& env);

// Where the pages come from: the folder named by TAVRO_PAGE_DIR when it is set (a development
// aid, and how tests make the page go missing), else the pages built into the binary.
Result<std::string> read_page(const platform::Environment& env, const std::string& file_name);

}  // namespace tavro::app
