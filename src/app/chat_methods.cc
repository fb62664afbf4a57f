// The chat's bridge methods and what the dispatcher is given of the rest of the application.
#include <stdexcept>

#include "app/agent_api.h"
#include "app/diagnostics_parts.h"
#include "app/file_tools.h"
#include "assistant/chat_dispatcher.h"
#include "assistant/game_advisor.h"
#include "assistant/user_memory.h"
#include "assistant/guarded_open.h"
#include "assistant/queries.h"
#include "scan/scan_service.h"
#include "scan/system_scanner.h"

namespace tavro::app {

namespace {

// A failing database call fails the chat call with its message rather than claim a result.
template <class T>
T checked(Result<T> r) {
  if (!r) throw std::runtime_error(r.error().message);
  return std::move(*r);
}

// The functions hold a reference to `memory`, which must therefore outlive the seam returned here.
// Failed reads and writes throw through `checked`, except in note_game_interest, which drops its
// result so that a failed note does not cost the user the answer.
assistant::UserMemorySeam memory_seam(assistant::UserMemory& memory) {
  return {
      .extract_explicit_fact = [](const std::string& m) { return assistant::extract_explicit_fact(m); },
      .remember = [&memory](const std::string& fact, const std::string& source) { checked(memory.remember(fact, std::nullopt, source)); },
      .list_all =
          [&memory](int limit, double min_confidence) {
            std::vector<std::string> facts;
            // A row without a "fact" key adds an empty string, so the list has one text for each
            // row.
            for (const Json& row : checked(memory.list_all(limit, std::nullopt, min_confidence)))
              facts.push_back(row.value("fact", ""));
            return facts;
          },
      .extract_forget_target = [](const std::string& m) { return assistant::extract_forget_target(m); },
      .forget = [&memory](const std::string& target) { return static_cast<int>(checked(memory.forget(target))); },
      .note_game_interest =
          [&memory](const std::string& name, const std::string& verdict) {
            (void)memory.note_game_interest(name, verdict.empty() ? std::nullopt : std::optional(verdict));
          },
  };
}

}  // namespace

// The order of setup counts here. `scanner_`, `model_`, `memory_` and `diagnostics_` are
// dereferenced while this runs, so they must exist before the call. `scans_`, `advisor_` and
// `tools_` are reached only inside the lambdas, so they need to exist by the time a lambda is
// first called.
void AgentAPI::add_chat() {
  platform::Platform& os = services_.platform;
  queries_ = std::make_unique<assistant::SystemQueries>(
      assistant::QueryServices{os.env, os.folders, os.clock, services_.probe, services_.network, services_.facts},
      scanner_->PROTECTED);
  // Built after `queries_`, which it is given by dereferencing the pointer.
  guarded_open_ = std::make_unique<assistant::GuardedOpen>(os.env, *queries_, services_.launch);
  // The lambdas look up their target on each call, while plain values such as the drive label and
  // the seams are worked out once, here. The lambdas capture `this`, so the dispatcher must not be
  // used after this object is gone.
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
      .memory = memory_seam(*memory_),
      .advisor = {.extract_name = [](const std::string& m) { return assistant::extract_name(m); },
                  .check_pc_for = [this](const std::string& title) { return advisor_->check_pc_for(title); },
                  .summary_text = [](const Json& result) { return assistant::summary_text(result); }},
      .briefing = diagnostics_->briefing_seam(),
      .triage = diagnostics_->triage_seam(),
      .close_app = [this](const std::string& name) { return close_app(name, ""); },
      .desktop_files = {.get_recycle_bin = [this] { return tools_->guarded_trash.get_recycle_bin(); },
                        .empty_recycle_bin = [this](const std::string& token) { return empty_recycle_bin(token); },
                        .large_files = [this](int min_mb) { return queries_->get_large_files(min_mb, 25); },
                        .old_files = [this](int days) { return queries_->get_old_files(days, 25); }},
      .minimize_window = [this] { return minimize_main_window(); },
      .score_change = [this](const std::string& message) { return score_change_reply(message); },
      .drive_label = services_.probe.system_drive().string(),
  });

  // A null `lang` becomes "en", the same value that the declared default names, so both ways of
  // leaving it out choose one language.
  methods_.add("chat", {{"message", std::nullopt}, {"lang", Json("en")}}, [this](const MethodArgs& a) {
    // An absent message is answered like an empty one.
    return chat_->chat(a.is_null(0) ? std::string() : a.text(0), a.is_null(1) ? "en" : a.text(1));
  });
  methods_.add("open_path", {{"path", std::nullopt}}, [this](const MethodArgs& a) {
    const std::string path = a.text(0);
    // Checked before the path is used, because system calls read a path only up to its first NUL:
    // "/tmp/a", a NUL and "b" would be taken as "/tmp/a", a different file from the one named.
    if (has_nul(path)) return Json{{"ok", false}, {"msg", NUL_IN_PATH}};
    return guarded_open_->open_path(path);
  });
}

}  // namespace tavro::app
