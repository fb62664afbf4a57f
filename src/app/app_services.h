#pragma once

#include <optional>

#include "app/data_paths.h"
#include "base/json.h"
#include "assistant/model_client.h"
#include "platform/app_launch.h"
#include "platform/autostart.h"
#include "platform/event_source.h"
#include "platform/file_ownership.h"
#include "platform/graphics_adapters.h"
#include "platform/inventory.h"
#include "platform/inventory_power.h"
#include "platform/metrics_source.h"
#include "platform/network_info.h"
#include "platform/notifier.h"
#include "platform/platform.h"
#include "platform/process_stats.h"
#include "platform/system_facts.h"
#include "platform/system_probe.h"
#include "platform/window_closer.h"

namespace tavro::storage {
class Database;
}

namespace tavro::app {

// Everything the facade works with, owned elsewhere (by main, or by a test's fixture).
struct AppServices {
  platform::Platform& platform;
  storage::Database& db;
  DataPaths paths;
  const platform::SystemProbe& probe;
  const platform::Autostart& autostart;
  const platform::FileOwnership& ownership;
  const platform::MetricsSource& metrics;
  const platform::ProcessStats& process_stats;
  platform::Notifier& notifier;
  const platform::NetworkInfo& network;
  const platform::SystemFactsSource& facts;
  platform::AppLaunch& launch;
  const platform::HardwareFactsSource& hardware;
  // Where the local model server listens (127.0.0.1:11434 unless overridden for tests).
  assistant::ModelServerConfig model_server{};
  // Closing other programs' windows (the desktop's window system); absent without one.
  platform::WindowCloser* window_closer = nullptr;
  // The machine inventory and its power tools; where absent, their methods answer "not available".
  platform::InventorySource* inventory = nullptr;
  platform::PowerSource* power = nullptr;
  // The system's event log; absent, the diagnostics answer as on a machine without one.
  const platform::EventSource* events = nullptr;
  // What the page is told once at its first look (take_startup_notice), e.g. a damaged database.
  std::optional<Json> startup_notice{};
};

}  // namespace tavro::app
