#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/agent_api.h"
#include "fakes/fake_app_launch.h"
#include "fakes/fake_autostart.h"
#include "fakes/fake_network_info.h"
#include "fakes/fake_file_ownership.h"
#include "fakes/fake_hardware_facts.h"
#include "fakes/fake_metrics_source.h"
#include "fakes/fake_notifier.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_stats.h"
#include "fakes/fake_system_probe.h"
#include "fakes/temp_dir.h"
#include "storage/database.h"

namespace tavro::app {

// Port 1 on the loopback address refuses connections: tests never reach a real model server.
inline assistant::ModelServerConfig closed_model_server() {
  assistant::ModelServerConfig config;
  config.port = 1;
  return config;
}

// A facade over a real database file in a temporary data folder and the fake platform.
struct AppFixture {
  fakes::TempDir dir;
  fakes::FakePlatform os{dir.path() / "home"};
  DataPaths paths = DataPaths::below(dir.path() / "data");
  fakes::FakeSystemProbe probe;
  fakes::FakeAutostart autostart;
  fakes::FakeFileOwnership ownership;
  fakes::FakeMetricsSource metrics;
  fakes::FakeProcessStats process_stats;
  fakes::FakeNotifier notifier;
  fakes::FakeNetworkInfo network;
  fakes::FakeSystemFacts facts;
  fakes::FakeAppLaunch launch;
  fakes::FakeHardwareFacts hardware;
  std::unique_ptr<storage::Database> db;
  std::unique_ptr<AgentAPI> api;

  // `model` says where the model server is (by default nowhere); `power` and `inventory` stand for
  // the machine's power side and inventory (absent, it has none).
  explicit AppFixture(const assistant::ModelServerConfig& model = closed_model_server(),
                      platform::PowerSource* power = nullptr, platform::InventorySource* inventory = nullptr) {
    auto opened = storage::Database::open(paths.database, os.clock, os.random);
    if (!opened) throw std::runtime_error(opened.error().message);
    db = std::make_unique<storage::Database>(std::move(*opened));
    AppServices services{os.services, *db, paths, probe, autostart, ownership, metrics, process_stats, notifier,
                         network, facts, launch, hardware, model};
    services.power = power;
    services.inventory = inventory;
    api = std::make_unique<AgentAPI>(std::move(services));
  }

  // A bridge call that must be answered; its value.
  Json call(const std::string& method, const Json& args = Json::array()) {
    CallResult r = api->call(method, args);
    EXPECT_TRUE(r.ok) << method << ": " << r.error;
    return r.value;
  }
  std::filesystem::path home() const { return dir.path() / "home"; }
};

}  // namespace tavro::app
