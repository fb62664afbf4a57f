#pragma once

#include <memory>
#include <optional>

#include "app/data_paths.h"
#include "base/json.h"
#include "base/result.h"
#include "platform/platform.h"

namespace tavro::storage {
class Database;
}

namespace tavro::app {

struct OpenedData {
  DataPaths paths;
  std::unique_ptr<storage::Database> db;
  // What the page is told once (a damaged database moved aside), when there is something.
  std::optional<Json> notice;
};

// The headless part of start-up, shared by the window's program and the command line: the data
// folder and its "reports" and "logs" folders, the error log, the database (created or opened,
// schema made), and the import of the history kept by earlier versions (a legacy history that
// cannot be imported is logged and start-up goes on). The folders are the user's alone; a
// damaged database is moved aside and a fresh one started.
Result<OpenedData> open_data(platform::Platform& platform);

}  // namespace tavro::app
