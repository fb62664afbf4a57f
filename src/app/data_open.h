#pragma once

#include <memory>

#include "app/data_paths.h"
#include "base/result.h"
#include "platform/platform.h"

namespace tavro::storage {
class Database;
}

namespace tavro::app {

struct OpenedData {
  DataPaths paths;
  std::unique_ptr<storage::Database> db;
};

// The headless part of start-up, shared by the window's program and the command line: the data
// folder and its "reports" and "logs" folders, the error log, the database (created or opened,
// schema made), and the import of the history kept by earlier versions (a legacy history that
// cannot be imported is logged and start-up goes on).
Result<OpenedData> open_data(platform::Platform& platform);

}  // namespace tavro::app
