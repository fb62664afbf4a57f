#include "app/desktop_bridge.h"

#include <atomic>
#include <future>
#include <memory>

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

void connect_window_bridge(BridgeCaller caller, platform::Desktop& desktop, platform::WebWindow& window,
                           std::function<void(const std::string&, bool)> on_delivered) {
  window.on_message = [caller, &desktop, &window, on_delivered](const std::string& text) {
    const Json message = Json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object() || !message.contains("id")) return;  // not ours to answer
    const Json id = message["id"];
    const Json method = message.value("method", Json());
    auto answer = [&desktop, &window, id, on_delivered, name = method.is_string() ? method.get<std::string>() : ""](
                      CallResult result) {
      desktop.post([&window, on_delivered, name, script = reply_script(id, result)] {
        window.eval(script, [on_delivered, name](bool ok) {
          if (on_delivered) on_delivered(name, ok);
        });
      });
    };
    if (!method.is_string()) {
      answer({false, nullptr, "A call needs a method name"});
      return;
    }
    caller(method.get<std::string>(), message.value("args", Json::array()), std::move(answer));
  };
}

}  // namespace tavro::app
