#pragma once

#include <memory>

#include "app/agent_api.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "storage/database.h"

namespace tavro::app {

// A facade over a real database file in a temporary data folder and the fake platform.
struct AppFixture {
  fakes::TempDir dir;
  fakes::FakePlatform os{dir.path() / "home"};
  DataPaths paths = DataPaths::below(dir.path() / "data");
  std::unique_ptr<storage::Database> db;
  std::unique_ptr<AgentAPI> api;

  AppFixture() {
    auto opened = storage::Database::open(paths.database, os.clock, os.random);
    if (!opened) throw std::runtime_error(opened.error().message);
    db = std::make_unique<storage::Database>(std::move(*opened));
    api = std::make_unique<AgentAPI>(os.services, *db, paths);
  }
};

}  // namespace tavro::app
