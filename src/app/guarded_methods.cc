// Guarded desktop actions: the trash, revealing a file, large and old files, closing applications.
#include <system_error>

#include "app/agent_api.h"
#include "app/file_tools.h"
#include "assistant/queries.h"
#include "base/text.h"

namespace tavro::app {

namespace fs = std::filesystem;

// The lookup yields either a refusal, passed on as it is, or a match with its windows and process
// count. Several processes and an empty token lead to a question instead of a close: 3 processes
// with 5 windows ask first, 1 process with 5 windows does not.
Json AgentAPI::close_app(const std::string& name, const std::string& confirm_token) {
  auto found = tools_->guarded_close.find(name);
  if (auto* refusal = std::get_if<Json>(&found)) return *refusal;
  files::CloseMatch match = std::get<files::CloseMatch>(std::move(found));
  if (match.process_count > 1 && confirm_token.empty()) {
    const std::size_t w = match.windows.size();
    // The deferred action keeps its own copies of the name and the window list, because it runs
    // after this call has returned. It therefore works on the windows found when the question was
    // asked, without a new lookup.
    const std::string token = pending_.issue_short([this, name, windows = match.windows] {
      Json r = tools_->guarded_close.close(name, windows);
      // Only a successful close gets this summary; a failed one keeps the answer it came with.
      if (r.value("ok", false)) r["msg"] = "Closed " + std::to_string(windows.size()) + " windows of **" + name + "**.";
      return r;
    }, "close_app");
    return Json{{"ok", false},
                {"needs_confirm", true},
                {"token", token},
                {"msg", "**" + name + "** has " + std::to_string(match.process_count) + " separate processes with " +
                            std::to_string(w) + " visible windows. Close all of them?"},
                {"window_count", w},
                {"process_count", match.process_count}};
  }
  return tools_->guarded_close.close(name, match.windows);
}

Json AgentAPI::empty_recycle_bin(const std::string& confirm_token) {
  if (!confirm_token.empty()) {
    // The tag has to match the one passed to issue_short below, so the two strings must change
    // together.
    std::optional<PendingEntry> entry = pending_.take_own(confirm_token, "empty_recycle_bin");
    if (!entry) return Json{{"ok", false}, {"msg", "Confirmation expired. Try again."}};
    try {
      // std::get throws when the entry holds another kind of action; the handler turns that, like
      // an exception from the action itself, into an ordinary answer.
      return std::get<DeferredAction>(*entry)();
    } catch (const std::exception& e) {
      return Json{{"ok", false}, {"msg", e.what()}};
    }
  }
  // Reading a const Json with [] requires the key to exist, so this answer must carry items, and
  // size_str as a string.
  const Json bin = tools_->guarded_trash.get_recycle_bin();
  // With nothing to lose there is no question to ask, so empty_now answers directly.
  if (bin["items"] == 0) return tools_->guarded_trash.empty_now();
  // The figures in the question are those read above, while empty_now runs only on confirmation;
  // what was trashed in between is not in them.
  const std::string issued = pending_.issue_short([this] { return tools_->guarded_trash.empty_now(); }, "empty_recycle_bin");
  return Json{{"ok", false},
              {"needs_confirm", true},
              {"token", issued},
              {"items", bin["items"]},
              {"size_str", bin["size_str"]},
              {"msg", "Permanently delete " + bin["items"].dump() + " item(s) (" + bin["size_str"].get<std::string>() +
                          ") from the Recycle Bin? This cannot be undone."}};
}

void AgentAPI::add_guarded_methods() {
  methods_.add("close_app", {{"name", std::nullopt}, {"confirm_token", Json("")}}, [this](const MethodArgs& a) {
    return close_app(a.text(0), a.is_null(1) ? "" : a.text(1));
  });
  methods_.add("get_recycle_bin", {}, [this](const MethodArgs&) { return tools_->guarded_trash.get_recycle_bin(); });
  methods_.add("empty_recycle_bin", {{"confirm_token", Json("")}},
               [this](const MethodArgs& a) { return empty_recycle_bin(a.is_null(0) ? "" : a.text(0)); });
  methods_.add("delete_to_recycle_bin", {{"path", std::nullopt}},
               [this](const MethodArgs& a) -> Json {
                 if (has_nul(a.text(0))) return Json{{"ok", false}, {"msg", NUL_IN_PATH}};
                 return tools_->guarded_trash.delete_to_recycle_bin(a.text(0));
               });
  methods_.add("list_recycle_bin", {}, [this](const MethodArgs&) { return tools_->guarded_trash.list_items(); });
  methods_.add("restore_from_recycle_bin", {{"trashed", std::nullopt}},
               [this](const MethodArgs& a) { return tools_->guarded_trash.restore(a.text(0)); });
  methods_.add("reveal_in_explorer", {{"path", std::nullopt}}, [this](const MethodArgs& a) -> Json {
    if (has_nul(a.text(0))) return Json{{"ok", false}, {"msg", NUL_IN_PATH}};
    std::error_code ec;
    // Normalising works on the text alone: /a/./b/../c.txt becomes /a/c.txt.
    const fs::path p = fs::absolute(fs::path(a.text(0)), ec).lexically_normal();
    // symlink_status looks at the link itself, so a link whose target is gone can still be
    // revealed. A status that cannot be read counts as missing too.
    if (!fs::exists(fs::symlink_status(p, ec))) return Json{{"ok", false}, {"msg", "File no longer exists."}};
    auto r = services_.launch.show_in_folder(p);
    if (!r) return Json{{"ok", false}, {"msg", r.error().message}};
    return Json{{"ok", true}, {"msg", "Opened in Explorer."}};
  });
  methods_.add("get_large_files", {{"min_mb", Json(10)}}, [this](const MethodArgs& a) {
    return queries_->get_large_files(static_cast<int>(a.integer(0)), 25);
  });
  methods_.add("get_old_files", {{"days", Json(180)}}, [this](const MethodArgs& a) {
    return queries_->get_old_files(static_cast<int>(a.integer(0)), 25);
  });
}

}  // namespace tavro::app
