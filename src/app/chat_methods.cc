// The chat's bridge methods and what the dispatcher is given of the rest of the application.
#include "app/agent_api.h"
#include "assistant/chat_dispatcher.h"
#include "assistant/guarded_open.h"
#include "assistant/queries.h"
#include "scan/scan_service.h"
#include "scan/system_scanner.h"

namespace tavro::app {

void AgentAPI::add_chat() {
  platform::Platform& os = services_.platform;
  queries_ = std::make_unique<assistant::SystemQueries>(
      assistant::QueryServices{os.env, os.folders, os.clock, services_.probe, services_.network, services_.facts},
      scanner_->PROTECTED);
  guarded_open_ = std::make_unique<assistant::GuardedOpen>(os.env, *queries_, services_.launch);
  chat_ = std::make_unique<assistant::ChatDispatcher>(assistant::ChatServices{
      .queries = *queries_,
      .launch = services_.launch,
      .model = *model_,
      .random = os.random,
      .clock = os.clock,
      .metrics = services_.metrics,
      .process_stats = services_.process_stats,
      .folders = os.folders,
      .env = os.env,
      .last_scan_data = [this] { return scans_->last_scan_data(); },
      .scanning = [this] { return scans_->scanning(); },
      .start_scan = [this](bool no_dupes) { return scans_->start_scan(no_dupes); },
      .cancel_scan = [this] { return scans_->cancel_scan(); },
      .push = [this](std::string_view fn, const std::optional<Json>& arg) { _js(fn, arg); },
      .open_path = [this](const std::string& path) { return guarded_open_->open_path(path); },
      // User memory, the game advisor, the briefing, error triage, closing applications and
      // minimising the window join through the dispatcher's seams as they are built.
      .drive_label = services_.probe.system_drive().string(),
  });

  methods_.add("chat", {{"message", std::nullopt}, {"lang", Json("en")}}, [this](const MethodArgs& a) {
    // An absent message is answered like an empty one.
    return chat_->chat(a.is_null(0) ? std::string() : a.text(0), a.is_null(1) ? "en" : a.text(1));
  });
  methods_.add("open_path", {{"path", std::nullopt}}, [this](const MethodArgs& a) {
    // The system would see the path only up to a NUL, not what was checked.
    const std::string path = a.text(0);
    if (path.find('\0') != std::string::npos) return Json{{"ok", false}, {"msg", "A path cannot contain a NUL character."}};
    return guarded_open_->open_path(path);
  });
}

}  // namespace tavro::app
