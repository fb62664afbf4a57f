#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/agent_api.h"
#include "app/page_json.h"
#include "platform/desktop.h"

namespace tavro::app {

// Pushes into a page shown in a desktop window: marshalled to the toolkit thread and evaluated
// there once the page is ready; before that, or when the window is gone, they are dropped.
class WindowPushTarget final : public PushTarget {
 public:
  WindowPushTarget(platform::Desktop& desktop, platform::WebWindow& window) : desktop_(desktop), window_(window) {}
  void push(std::string_view function, const std::optional<Json>& argument) override;
  void open_address(const std::string& uri, const std::filesystem::path& file) override;
  std::optional<std::filesystem::path> choose_folder(const std::filesystem::path& start) override;

 private:
  platform::Desktop& desktop_;
  platform::WebWindow& window_;
};

// The desktop transport: the page posts {id, method, args}; each call runs on a worker thread
// and its answer comes back as window.__tavro.reply(id, ok, value) on the toolkit thread.
// on_delivered (tests) learns, per call, whether the reply ran in the page.
void connect_window_bridge(BridgeCaller caller, platform::Desktop& desktop, platform::WebWindow& window,
                           std::function<void(const std::string& method, bool delivered)> on_delivered = {});

// One message of the page, without the window: a call ({id, method, args}) goes to caller and its
// answer to reply. A message too large, too deep or not JSON is answered with the reason when its
// id can still be read (the page writes it first); a message without an id is not ours to answer.
using WindowReply = std::function<void(const Json& id, const std::string& method, CallResult result)>;
void take_window_message(const BridgeCaller& caller, std::string_view text, const WindowReply& reply);

// The reply script for one call.
std::string reply_script(const Json& id, const CallResult& result);

}  // namespace tavro::app
