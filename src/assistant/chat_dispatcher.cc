/*
 * Routes a chat message through a fixed sequence of handlers and returns the first reply as JSON.
 * Follow-ups are tried first, then multi-step plans, then the intent found by phrase or by the
 * error detector, with the language model as the last resort. Slow turns return a "thinking"
 * reply, and their threads push the real one later through deliver. Those threads share the
 * history with the caller, so it is read and changed under mutex_.
 */
#include "assistant/chat_dispatcher.h"

#include <utility>

#include "assistant/chat_reply.h"
#include "assistant/chat_texts.h"
#include "assistant/intents.h"
#include "assistant/intents_text.h"
#include "assistant/planner.h"
#include "base/text.h"

namespace tavro::assistant {

// Each plan step comes back through chat as if typed, in English. The class must declare services_
// before plan_runner_, since plan_pauses is read from the member after the move.
ChatDispatcher::ChatDispatcher(ChatServices services)
    : services_(std::move(services)),
      plan_runner_([this](const std::string& message) { return chat(message, "en"); },
                   [this](std::string_view function, const std::optional<Json>& argument) {
                     if (!services_.push) return;
                     try {
                       services_.push(function, argument);
                     } catch (...) {
                       // A page that cannot take the push just misses it.
                     }
                   },
                   services_.plan_pauses) {}

ChatDispatcher::~ChatDispatcher() {
  // The order matters: the stop request reaches running model calls first, then the plan runner
  // ends, whose steps could still spawn turns through chat, and only then is the wait for the
  // remaining turns final.
  stop_.request_stop();
  plan_runner_.stop();
  turns_.wait_all();
}

Json ChatDispatcher::chat(const std::string& message, const std::string& lang) {
  if (unicode_trim(message).empty()) return error_reply(chat_text::EMPTY_MESSAGE);
  const std::string low = unicode_lower(message);

  if (auto r = ordinal_followup(low)) return *r;
  if (auto r = extension_filter(low)) return *r;

  if (is_multi_step(message)) {
    Json steps = build_plan(message);
    const std::string id = new_plan_id(services_.random);
    // Must come before the reply is built, which moves steps away.
    plan_runner_.start(id, steps);
    return Json{{"type", "plan"}, {"plan_id", id}, {"steps", std::move(steps)}};
  }

  if (auto r = random_pick(std::string(unicode_trim(low)))) return *r;

  std::string intent;
  Json params = Json::object();
  // Phrases have priority; the error detector is asked only when none matches.
  if (auto match = match_intent(message)) {
    intent = match->intent;
    params = Json(match->params);
  } else if (services_.triage.looks_like_error) {
    bool error = false;
    try {
      error = services_.triage.looks_like_error(message);
    } catch (...) {
      error = false;  // a detector that fails does not accept
    }
    if (error) intent = "triage_error";
  }

  if (!intent.empty()) {
    // Each handler returns nothing for an intent it does not take, so one that none of them takes
    // still gets an answer from the model.
    if (auto r = immediate(intent, params, message, lang)) return *r;
    if (auto r = file_handler(intent, message)) return *r;
    if (auto r = desktop_files(intent, message, lang)) return *r;
    if (auto r = background(intent, message, lang)) return *r;
    return model_fallback(message, lang);
  }
  // A question about the change of the health score is answered from the stored scans, but only
  // when no phrase claims the message: "find scorecard in downloads" stays a search.
  if (services_.score_change)
    if (auto r = services_.score_change(low)) return *r;
  return model_fallback(message, lang);
}

std::vector<ChatTurn> ChatDispatcher::history() const {
  // The caller gets a copy and can read it without the lock while turns go on adding.
  std::lock_guard lock(mutex_);
  return _chat_history;
}

Json ChatDispatcher::last_search_items() const {
  std::lock_guard lock(mutex_);
  return _last_search_items;
}

Json ChatDispatcher::_file_results_response(const std::string& header, const Json& items) {
  return Json{{"type", "file_results"}, {"content", header}, {"items", items}};
}

// Null when there is no source. The shared pointer keeps the record alive for the caller even if a
// newer scan takes its place.
std::shared_ptr<const Json> ChatDispatcher::scan_data() const {
  if (!services_.last_scan_data) return nullptr;
  return services_.last_scan_data();
}

void ChatDispatcher::set_items(Json items) {
  std::lock_guard lock(mutex_);
  _last_search_items = std::move(items);
}

// Takes mutex_ itself, so it must not be called with that lock held; model_fallback adds its entry
// directly for this reason.
void ChatDispatcher::append_turn(const std::string& role, const std::string& content) {
  std::lock_guard lock(mutex_);
  _chat_history.push_back({role, content});
}

// Called from the turn threads, so push must be usable outside the thread that called chat.
void ChatDispatcher::deliver(const Json& reply) const {
  if (!services_.push) return;
  try {
    services_.push("onChatResponse", reply);
  } catch (...) {
    // A failed push is dropped; the page waits for the next reply.
  }
}

}  // namespace tavro::assistant
