/*
 * Turns the body of one page call into a status and a JSON answer, blocking the calling thread
 * until the callback has delivered the result.
 */
#include <future>

#include "app/browser_server.h"

namespace tavro::app {

CallAnswer answer_call_body(const BridgeCaller& caller, std::string_view body) {
  auto call = parse_page_call(body);
  if (!call) {
    const int status = body.size() > PAGE_JSON_MAX_BYTES ? 413 : 400;
    return {status, {{"ok", false}, {"error", call.error().message}}};
  }
  std::promise<CallResult> answer;
  auto future = answer.get_future();
  caller(std::move(call->method), std::move(call->args), [&answer](CallResult r) { answer.set_value(std::move(r)); });
  const CallResult r = future.get();
  if (r.ok) return {200, {{"ok", true}, {"value", r.value}}};
  // A call that ran and failed still answers 200; only a body that does not parse gets 400 or 413.
  return {200, {{"ok", false}, {"error", r.error}}};
}

}  // namespace tavro::app
