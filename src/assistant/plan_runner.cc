/*
 * Carries out a plan by sending each step's text through the chat function and pushing status
 * changes to the page. A step goes from running to done or failed, and a failure skips the rest.
 * All plans share stopping_ and wake_, so one stop reaches them all; the flag is not reset, and a
 * stopped runner begins no further steps.
 */
#include "assistant/plan_runner.h"

#include "assistant/planner.h"

namespace tavro::assistant {

namespace {

std::string text_or(const Json& reply, const char* key, const char* fallback) {
  const auto it = reply.find(key);
  if (it == reply.end() || !it->is_string() || it->get<std::string>().empty()) return fallback;
  return it->get<std::string>();
}

}  // namespace

PlanRunner::PlanRunner(ChatFunction chat, PushFunction push, PlanPauses pauses)
    : chat_(std::move(chat)), push_(std::move(push)), pauses_(pauses) {}

PlanRunner::~PlanRunner() {
  stop();
  plans_.wait_all();
}

void PlanRunner::stop() {
  {
    // Set under the mutex so that the change cannot fall between a pause's check of the flag and
    // its sleep, where the wake-up would be lost.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

void PlanRunner::start(const std::string& plan_id, const Json& steps) {
  // The id and the steps are captured by value, since the caller's objects may be gone before the
  // plan ends.
  plans_.spawn("plan " + plan_id, [this, plan_id, steps] { run(plan_id, steps); });
}

bool PlanRunner::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

void PlanRunner::push_step(const std::string& plan_id, const Json& idx, const char* status,
                           const std::string& result) {
  try {
    push_("onPlanStep", Json{{"plan_id", plan_id}, {"idx", idx}, {"status", status}, {"result", result}});
  } catch (const std::exception&) {
    // An undeliverable push changes nothing for the plan.
  }
}

void PlanRunner::run(const std::string& plan_id, const Json& steps) {
  if (!steps.is_array()) return;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (stopping_) return;
    const Json& step = steps[i];
    const Json idx = step.value("idx", Json(i));
    push_step(plan_id, idx, RUNNING, "");
    if (!pause(pauses_.before_step)) return;
    Json reply;
    try {
      reply = chat_(step.value("text", std::string()));
    } catch (const std::exception& e) {
      // A step that could not be handled fails the plan like an error reply would.
      reply = Json{{"type", "error"}, {"content", *e.what() ? e.what() : "Failed"}};
    }
    const std::string type = reply.value("type", std::string());
    if (type == "error") {
      push_step(plan_id, idx, FAILED, text_or(reply, "content", "Failed"));
      // If the second of four steps fails (i = 1), indexes 2 and 3 are pushed as skipped, with no
      // chat call and no pause.
      for (std::size_t j = i + 1; j < steps.size(); ++j) {
        push_step(plan_id, steps[j].value("idx", Json(j)), SKIPPED, "Skipped after failure");
      }
      return;
    }
    std::string result;
    // The real answer comes later by another way, so the step counts as done once handed over and
    // the plan moves on without it.
    if (type == "thinking") {
      result = "Sent to AI — reply incoming";
    } else {
      result = text_or(reply, "content", "Done");
      // A push that fails here is swallowed, so the step is still reported as done.
      try {
        if (reply.value("action", std::string()) == "navigate") push_("showPage", Json(reply.value("page", std::string())));
        // A file list, and a question that only its buttons answer (emptying the Trash), come
        // as replies of their own.
        if (type == "file_results" || reply.contains("confirm")) push_("onChatResponse", reply);
      } catch (const std::exception&) {
      }
    }
    push_step(plan_id, idx, DONE, result);
    if (!pause(pauses_.after_step)) return;
  }
}

}  // namespace tavro::assistant
