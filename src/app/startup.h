#pragma once

#include <memory>
#include <string>

#include "app/data_paths.h"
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
};

// The load phase, before anything is shown: the data folder and its "reports" and "logs"
// folders, the error log, the database (created or opened, schema made), the import of the
// history kept by earlier versions, and the pages. A legacy history that cannot be imported is
// logged and start-up goes on; a page that cannot be read fails the load phase.
Result<LoadedApp> run_load_phase(platform::Platform& platform);

// Where the pages come from: the folder named by TAVRO_PAGE_DIR when it is set (a development
// aid, and how tests make the page go missing), else the pages built into the binary.
Result<std::string> read_page(const platform::Environment& env, const std::string& file_name);

}  // namespace tavro::app
