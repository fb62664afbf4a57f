#include "app/desktop_bridge.h"

#include <atomic>
#include <future>
#include <memory>

#include "app/page_json.h"

namespace tavro::app {

void WindowPushTarget::push(std::string_view function, const std::optional<Json>& argument) {
  desktop_.post([&window = window_, script = push_script(function, argument)] { window.eval(script); });
}

void WindowPushTarget::open_address(const std::string& uri, const std::filesystem::path&) {
  // A moment's wait lets the call that asked for it return to the page first.
  desktop_.post([&window = window_, uri] { window.load_address(uri); }, 50);
}

std::optional<std::filesystem::path> WindowPushTarget::choose_folder(const std::filesystem::path& start) {
  using Picked = std::optional<std::filesystem::path>;
  auto answer = std::make_shared<std::promise<Picked>>();
  auto once = std::make_shared<std::atomic<bool>>(false);
  std::future<Picked> picked = answer->get_future();
  desktop_.post([&window = window_, start, answer, once] {
    window.choose_folder(start, [answer, once](Picked folder) {
      if (!once->exchange(true)) answer->set_value(std::move(folder));
    });
  });
  // A dialog left open past this, or a loop that ended before showing it, answers absent.
  if (picked.wait_for(std::chrono::minutes(30)) != std::future_status::ready) return std::nullopt;
  try {
    return picked.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

std::string reply_script(const Json& id, const CallResult& result) {
  const Json value = result.ok ? result.value : Json(result.error);
  return "window.__tavro.reply(" + to_json_text(id) + "," + (result.ok ? "true" : "false") + "," +
         to_json_text(value) + ")";
}

namespace {
// The id of a message that could not be parsed, when it begins as the page writes it: {"id":123,
std::optional<Json> leading_id(std::string_view text) {
  constexpr std::string_view prefix = "{\"id\":";
  if (!text.starts_with(prefix)) return std::nullopt;
  size_t end = prefix.size();
  while (end < text.size() && end < prefix.size() + 15 && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == prefix.size() || end >= text.size() || text[end] != ',') return std::nullopt;
  return Json(std::stoll(std::string(text.substr(prefix.size(), end - prefix.size()))));
}
}  // namespace

void take_window_message(const BridgeCaller& caller, std::string_view text, const WindowReply& reply) {
  auto call = parse_page_call(text);
  if (!call) {
    // A parsed object without an id is not a call of ours; anything else is answered if it can be.
    const auto parsed = text.size() <= PAGE_JSON_MAX_BYTES ? parse_page_json(text) : Result<Json>(fail(""));
    Json id;
    if (parsed && parsed->is_object() && parsed->contains("id")) id = (*parsed)["id"];
    else if (auto leading = leading_id(text); !parsed && leading) id = *leading;
    else return;
    reply(id, "", {false, nullptr, call.error().message});
    return;
  }
  if (call->id.is_null()) return;
  caller(std::move(call->method), std::move(call->args),
         [reply, id = call->id, name = call->method](CallResult result) { reply(id, name, std::move(result)); });
}

void connect_window_bridge(BridgeCaller caller, platform::Desktop& desktop, platform::WebWindow& window,
                           std::function<void(const std::string&, bool)> on_delivered) {
  window.on_message = [caller, &desktop, &window, on_delivered](const std::string& text) {
    take_window_message(caller, text, [&desktop, &window, on_delivered](const Json& id, const std::string& name,
                                                                        CallResult result) {
      desktop.post([&window, on_delivered, name, script = reply_script(id, result)] {
        window.eval(script, [on_delivered, name](bool ok) {
          if (on_delivered) on_delivered(name, ok);
        });
      });
    });
  };
}

}  // namespace tavro::app
