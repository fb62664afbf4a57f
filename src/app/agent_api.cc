#include "app/agent_api.h"

#include "app/settings_methods.h"
#include "base/error_log.h"

namespace tavro::app {

AgentAPI::AgentAPI(platform::Platform& platform, storage::Database& db, DataPaths paths)
    : platform_(platform), db_(db), paths_(std::move(paths)), pending_(platform.random) {
  add_settings_methods(methods_, db_);
  methods_.add("confirm_action", {{"token", std::nullopt}},
               [this](const MethodArgs& a) { return confirm_action(a.text(0)); });
}

AgentAPI::~AgentAPI() { calls_.wait_all(); }

void AgentAPI::call_async(std::string method, Json args, std::function<void(CallResult)> done) {
  calls_.spawn("bridge:" + method, [this, method = std::move(method), args = std::move(args),
                                    done = std::move(done)] { done(methods_.call(method, args)); });
}

void AgentAPI::set_window(PushTarget* window) {
  window_.store(window);
  // Background work that needs the window (health and schedule watches, the model probe and
  // the hardware preload) starts here as those services arrive.
}

void AgentAPI::_js(std::string_view function, const std::optional<Json>& argument) {
  PushTarget* window = window_.load();
  if (!window) return;
  try {
    window->push(function, argument);
  } catch (...) {
    // A push that cannot be delivered is dropped; the work that emitted it goes on.
  }
}

Json AgentAPI::confirm_action(const std::string& token) {
  std::optional<PendingEntry> entry = pending_.take(token);
  if (!entry) return {{"ok", false}, {"msg", "Action expired or not found."}};
  if (std::holds_alternative<CacheCleanEntry>(*entry))
    // Browser-cache tokens are redeemed by the cache cleaner's second call only; this one is used up.
    return {{"ok", false}, {"msg", "Action expired or not found."}};
  try {
    return std::get<DeferredAction>(*entry)();
  } catch (const std::exception& e) {
    return {{"ok", false}, {"msg", e.what()}};
  }
}

}  // namespace tavro::app
