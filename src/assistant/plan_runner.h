#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/task_group.h"

namespace tavro::assistant {

// Handles one message as the chat does and returns its reply object.
using ChatFunction = std::function<Json(const std::string& message)>;
// Calls a global function of the main page with at most one JSON argument; best effort.
using PushFunction = std::function<void(std::string_view function, const std::optional<Json>& argument)>;

struct PlanPauses {
  // Lets the page paint the "running" badge before a quick step completes.
  std::chrono::milliseconds before_step{80};
  std::chrono::milliseconds after_step{50};
};

// Runs plans, each on a thread of its own: the steps one after another through `chat`, with an
// onPlanStep push for every status change. The first step whose reply is an error fails the
// plan and the later steps are pushed as skipped. Destroying the runner stops every plan at its
// next pause and waits for it.
class PlanRunner {
 public:
  PlanRunner(ChatFunction chat, PushFunction push, PlanPauses pauses = {});
  ~PlanRunner();
  PlanRunner(const PlanRunner&) = delete;
  PlanRunner& operator=(const PlanRunner&) = delete;

  // Starts the plan on its own thread and returns at once.
  void start(const std::string& plan_id, const Json& steps);
  // Runs the plan on the calling thread.
  void run(const std::string& plan_id, const Json& steps);
  void stop();

 private:
  void push_step(const std::string& plan_id, const Json& idx, const char* status, const std::string& result);
  // False when the runner was stopped during the pause.
  bool pause(std::chrono::milliseconds duration);

  ChatFunction chat_;
  PushFunction push_;
  PlanPauses pauses_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stopping_{false};
  TaskGroup plans_;  // last: ends the plans before the rest goes
};

}  // namespace tavro::assistant
