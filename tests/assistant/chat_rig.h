/*
 * Gives the chat tests a ready dispatcher over fakes and keeps a record of what it asks for. A
 * test sets the inputs as plain members or through set_scan, then talks to the dispatcher with
 * say; the callbacks made in services() read those inputs and write scans, cancels and pushes. The
 * mutex covers the scan record and the pushes, which a turn may touch from another thread.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assistant/chat_dispatcher.h"
#include "assistant/guarded_open.h"
#include "fakes/fake_app_launch.h"
#include "fakes/fake_metrics_source.h"
#include "fakes/fake_network_info.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_stats.h"
#include "fakes/fake_system_probe.h"
#include "fakes/temp_dir.h"
#include "loopback_model_server.h"

namespace tavro::assistant::testing {

namespace fs = std::filesystem;

inline void touch(const fs::path& p, std::size_t bytes = 10) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so the file is closed and complete when the statement ends; an
  // existing file is overwritten.
  std::ofstream(p) << std::string(bytes, 'x');
}

inline ModelServerConfig model_at(int port) {
  ModelServerConfig config;
  config.port = port;
  config.request_timeout = std::chrono::milliseconds(5000);
  return config;
}

// A dispatcher over a real temporary home folder, with every platform service faked and the
// model server at `model_port` (a closed port by default: the model is offline).
struct ChatRig {
  explicit ChatRig(int model_port = fakes::closed_port())
      : fake(tmp.path()),
        queries({fake.env, fake.folders, fake.clock, probe, network, facts}, scan::ProtectedRoots(std::vector<scan::ProtectedRoots::Root>{{"/usr", {}}})),
        model(fake.clock, {}, model_at(model_port)),
        guarded(fake.env, queries, launch) {}

  // The callbacks hold a pointer to this rig, so it must outlive the dispatcher and stay in place.
  // Services not named here keep their defaults until seams fills them in.
  ChatServices services() {
    return ChatServices{
        .queries = queries,
        .launch = launch,
        .model = model,
        .random = fake.random,
        .clock = fake.clock,
        .metrics = metrics,
        .process_stats = stats,
        .folders = fake.folders,
        .env = fake.env,
        .last_scan_data = [this] {
          std::lock_guard lock(mutex);
          // Hands out a shared pointer, so a record replaced by set_scan stays alive for a reader
          // still using it.
          return scan;
        },
        .scanning = [this] { return scanning; },
        .start_scan =
            [this](bool no_dupes) {
              scans.push_back(no_dupes);
              return Json{{"ok", true}};
            },
        .cancel_scan = [this] {
          ++cancels;
          return Json{{"ok", true}};
        },
        .push = [this](std::string_view function, const std::optional<Json>& argument) {
          std::lock_guard lock(mutex);
          // A push without an argument is stored as a null Json.
          pushes.emplace_back(std::string(function), argument.value_or(Json()));
        },
        .open_path = [this](const std::string& path) { return guarded.open_path(path); },
        .cpu_sample = std::chrono::milliseconds(5),
        .plan_pauses = {std::chrono::milliseconds(1), std::chrono::milliseconds(1)},
    };
  }

  // Built on first use, so that a test can fill in the seams first.
  ChatDispatcher& chat() {
    // seams is consulted once; setting it after the first call has no effect.
    if (!dispatcher) dispatcher = std::make_unique<ChatDispatcher>(seams ? seams(services()) : services());
    return *dispatcher;
  }
  Json say(const std::string& message, const std::string& lang = "en") { return chat().chat(message, lang); }

  std::vector<std::pair<std::string, Json>> pushed() {
    std::lock_guard lock(mutex);
    return pushes;
  }
  // The replies pushed with onChatResponse, once `count` have come.
  std::vector<Json> chat_pushes(std::size_t count) {
    // The outcome of the wait isn't looked at, so fewer than count replies can come back; check
    // the size before indexing.
    fakes::wait_until([&] { return chat_replies().size() >= count; });
    return chat_replies();
  }
  std::vector<Json> chat_replies() {
    std::vector<Json> out;
    for (auto& [function, argument] : pushed())
      if (function == "onChatResponse") out.push_back(argument);
    return out;
  }
  void set_scan(Json record) {
    std::lock_guard lock(mutex);
    scan = std::make_shared<const Json>(std::move(record));
  }
  fs::path home() const { return tmp.path(); }

  // Members are built in this order, whatever the constructor's list says: queries needs fake and
  // the three fakes before it, and guarded needs queries and launch.
  fakes::TempDir tmp;
  fakes::FakePlatform fake;
  fakes::FakeSystemProbe probe;
  fakes::FakeNetworkInfo network;
  fakes::FakeSystemFacts facts;
  SystemQueries queries;
  fakes::FakeAppLaunch launch;
  fakes::FakeMetricsSource metrics;
  fakes::FakeProcessStats stats;
  ModelClient model;
  GuardedOpen guarded;
  std::function<ChatServices(ChatServices)> seams;

  std::mutex mutex;
  std::shared_ptr<const Json> scan;
  // Set by hand in a test; start_scan and cancel_scan leave it alone.
  bool scanning = false;
  std::vector<bool> scans;
  int cancels = 0;
  std::vector<std::pair<std::string, Json>> pushes;
  std::unique_ptr<ChatDispatcher> dispatcher;  // last: its turns use everything above
};

inline std::vector<std::string> item_names(const Json& reply) {
  std::vector<std::string> out;
  // An item without a name adds an empty string, so positions match the reply; a reply without
  // items gives an empty list.
  for (const Json& item : reply.value("items", Json::array())) out.push_back(item.value("name", ""));
  return out;
}

}  // namespace tavro::assistant::testing
