#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/confirmations.h"
#include "app/data_paths.h"
#include "app/method_table.h"
#include "app/push_target.h"
#include "base/task_group.h"
#include "platform/platform.h"

namespace tavro::storage {
class Database;
}

namespace tavro::app {

// The facade the main page talks to: a table of bridge methods plus the state they share.
// Created once before the main window; set_window binds it to the window and starts its
// background work.
class AgentAPI {
 public:
  AgentAPI(platform::Platform& platform, storage::Database& db, DataPaths paths);
  ~AgentAPI();
  AgentAPI(const AgentAPI&) = delete;
  AgentAPI& operator=(const AgentAPI&) = delete;

  // A call from the page: runs on a worker thread of its own and answers through done (on that
  // thread). Every call is answered.
  void call_async(std::string method, Json args, std::function<void(CallResult)> done);
  // The same on the calling thread.
  CallResult call(const std::string& method, const Json& args) const { return methods_.call(method, args); }

  // Binds the facade to the main window (the push target) and starts its background threads.
  // For the entry routine only; it is not a bridge method.
  void set_window(PushTarget* window);

  // Pushes into the main page. Dropped silently before set_window and when undeliverable.
  void _js(std::string_view function, const std::optional<Json>& argument = std::nullopt);

  PendingConfirmations& pending_confirmations() { return pending_; }
  const MethodTable& methods() const { return methods_; }
  const DataPaths& paths() const { return paths_; }

 private:
  Json confirm_action(const std::string& token);

  platform::Platform& platform_;
  storage::Database& db_;
  DataPaths paths_;
  MethodTable methods_;
  PendingConfirmations pending_;
  std::atomic<PushTarget*> window_{nullptr};
  TaskGroup calls_;  // declared last: destroyed first, so calls in flight end before the rest
};

}  // namespace tavro::app
