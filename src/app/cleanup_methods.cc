// Cleanup actions and start-up entries: temp survey and permanent deletion behind a token,
// empty folders, the file manager, browser caches, start-up switches, protected apps.
#include <system_error>

#include "app/agent_api.h"
#include "app/file_tools.h"
#include "base/file_text.h"
#include "base/text.h"
#include "scan/scan_json.h"
#include "scan/size.h"
#include "scan/system_scanner.h"
#include "scan/tree_removal.h"

namespace tavro::app {

namespace fs = std::filesystem;

namespace {

// Gives a refusal the same result fields as a finished cleanup, so the page can read both alike.
// There is an "ok" only when `extra` brings one: the plain call for an empty selection has none.
Json empty_cleanup(Json extra = Json::object()) {
  Json out = std::move(extra);
  out["results"] = Json::array();
  out["totalFreed"] = 0;
  out["totalFreedFmt"] = "0 B";
  return out;
}

// Blankness is judged on the trimmed text, but the text is kept as it came, since spaces can
// belong to a file name: " a " stays " a ", while "  " is dropped. A value that is not an array
// gives an empty list.
std::vector<std::string> non_blank_texts(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const Json& p : list)
    if (p.is_string() && !std::string(trim(p.get<std::string>())).empty()) out.push_back(p.get<std::string>());
  return out;
}

}  // namespace

// Paths are handled one by one, and one with a NUL becomes a failed result while the rest go on.
// Results that freed 1000 and 24 bytes give a totalFreed of 1024. "ok" is true even when items
// failed, so callers must read the results.
Json AgentAPI::run_cleanup(const std::vector<std::string>& paths) const {
  Json list = Json::array();
  std::int64_t total = 0;
  for (const std::string& p : paths) {
    if (has_nul(p)) {
      list.push_back(scan::to_json(scan::DeletionResult{p, "failed", 0, NUL_IN_PATH}));
      continue;
    }
    for (const auto& r : scanner_->cleanup_temp_files({fs::path(p)})) {
      list.push_back(scan::to_json(r));
      total += r.freed;
    }
  }
  return Json{{"ok", true}, {"results", list}, {"totalFreed", total}, {"totalFreedFmt", scan::fmt_size(total)}};
}

// Must run after `scanner_` is set, as it is dereferenced here, and before a method that uses
// `tools_` is called.
void AgentAPI::make_file_tools() { tools_ = std::make_unique<FileTools>(services_, *scanner_); }

void AgentAPI::add_cleanup_methods() {
  methods_.add("quick_temp_scan", {}, [this](const MethodArgs&) {
    Json items = Json::array();
    std::int64_t total = 0;
    for (const auto& item : scanner_->scan_temp()) {
      items.push_back(scan::to_json(item));
      total += item.size;
    }
    return Json{{"ok", true}, {"items", items}, {"total_size", total}, {"total_fmt", scan::fmt_size(total)}};
  });

  // Works in two calls. Without a token it deletes nothing: it stores the cleanup with a copy of
  // the paths and returns a token with the question. With the token it runs what was stored. The
  // second call's own paths only have to be non-empty to get past the first check; they do not
  // change what is deleted.
  methods_.add("cleanup_files", {{"paths", Json::array()}, {"confirm_token", Json("")}}, [this](const MethodArgs& a) {
    const std::vector<std::string> paths = non_blank_texts(a.at(0));
    if (paths.empty()) return empty_cleanup();
    const std::string token = a.is_null(1) ? "" : a.text(1);
    if (token.empty()) {
      const std::string issued = pending_.issue_short([this, paths] { return run_cleanup(paths); }, "cleanup_files");
      const std::size_t count = paths.size();
      return Json{{"needs_confirm", true},
                  {"token", issued},
                  {"count", count},
                  {"msg", "Permanently delete " + std::to_string(count) +
                              " item(s)? These files cannot be recovered from the Recycle Bin."}};
    }
    // The token is spent before the action runs, so a cleanup that throws cannot be repeated with
    // it; the user is asked anew.
    std::optional<PendingEntry> entry = pending_.take_own(token, "cleanup_files");
    if (!entry)
      return empty_cleanup(
          {{"needs_confirm", false}, {"ok", false}, {"msg", "Confirmation expired. Reselect the items and try again."}});
    try {
      // The get cannot meet the other kind of entry: a cache entry is stored under the owner
      // "clean_browser_cache", which take_own would not match here.
      return std::get<DeferredAction>(*entry)();  // the paths of the first call
    } catch (const std::exception& e) {
      return empty_cleanup({{"ok", false}, {"msg", e.what()}});
    }
  });

  methods_.add("get_disk_info", {}, [this](const MethodArgs&) -> Json {
    auto disk = scanner_->scan_disk();
    if (!disk) return Json{{"ok", false}, {"msg", disk.error().message}};
    return scan::to_json(*disk);
  });

  // Folders are tried in the order given, so children must come before parents. If "a" holds only
  // an empty "b", then "a/b", "a" removes both, while "a", "a/b" gives removed 1 and failed 1. A
  // folder listed twice counts as failed the second time.
  methods_.add("remove_empty_folders", {{"paths", Json::array()}}, [this](const MethodArgs& a) {
    int removed = 0;
    int failed = 0;
    const scan::DeletionScope scope = scanner_->deletion_scope();
    const Json& given = a.at(0);
    for (const Json& entry : given.is_array() ? given : Json::array()) {
      // An entry that names no folder (blank, or not a text) is one that could not be removed.
      if (!entry.is_string() || trim(entry.get<std::string>()).empty() || has_nul(entry.get<std::string>())) {
        ++failed;
        continue;
      }
      const std::string p = entry.get<std::string>();
      std::error_code ec;
      const fs::path where = scan::entry_location(p);
      // Both checks must agree before the disk is touched. The status below does not follow links,
      // so a link to an empty folder counts as failed and is not removed.
      const bool allowed = !scanner_->is_protected(where) && !scan::deletion_refusal(p, scope);
      // rmdir only: a folder with anything in it, hidden files included, stays.
      if (allowed && fs::is_directory(fs::symlink_status(where, ec)) && fs::is_empty(where, ec) && !ec &&
          fs::remove(where, ec) && !ec) {
        ++removed;
      } else {
        ++failed;
      }
    }
    return Json{{"removed", removed}, {"failed", failed}};
  });

  methods_.add("open_in_explorer", {{"path", std::nullopt}}, [this](const MethodArgs& a) {
    if (has_nul(a.text(0))) return Json{{"ok", false}, {"error", NUL_IN_PATH}};
    std::error_code ec;
    // Works on the text alone, without asking the disk: "/a/./b/../c" becomes "/a/c", even if "b"
    // is a link.
    const fs::path p = fs::path(a.text(0)).lexically_normal();
    platform::LaunchResult r;
    if (fs::is_directory(p, ec)) {
      r = services_.launch.open_uri(file_uri(fs::absolute(p, ec)));
    } else if (fs::exists(p, ec)) {
      r = services_.launch.show_in_folder(fs::absolute(p, ec));
    } else if (!p.parent_path().empty() && fs::is_directory(p.parent_path(), ec)) {
      // A missing item falls back to its folder, one level up only: for "/x/gone.txt" an existing
      // "/x" is opened, but "/x/gone/file" is not found when "/x/gone" is missing too.
      r = services_.launch.open_uri(file_uri(fs::absolute(p.parent_path(), ec)));
    } else {
      return Json{{"ok", false}, {"error", "Path not found"}};
    }
    if (!r) return Json{{"ok", false}, {"error", r.error().message}};
    return Json{{"ok", true}};
  });

  methods_.add("scan_browser_cache", {}, [this](const MethodArgs&) { return tools_->browsers.scan_browser_cache(); });

  methods_.add("clean_browser_cache", {{"browser", std::nullopt}, {"confirm_token", Json("")}}, [this](const MethodArgs& a) {
    const std::string key = ascii_lower(trim(a.text(0)));
    const files::BrowserCache* browser = files::find_browser(key);
    if (!browser) return Json{{"ok", false}, {"msg", "Unknown browser."}};
    // This and the folder check run on both calls and before the token is taken. If the browser
    // was started after the question was asked, the answer is refused and the token stays usable.
    if (tools_->browsers.is_running(*browser))
      return Json{{"ok", false}, {"msg", files::shown_browser_name(key) + " is running — close it first."}};
    const auto folders = tools_->browsers.existing_cache_folders(*browser);
    if (folders.empty()) return Json{{"ok", false}, {"msg", "No cache directory found."}};
    const std::string token = a.is_null(1) ? "" : a.text(1);
    // Only a token this method issued is taken; any other is left for its own action and the
    // question is asked again.
    std::optional<PendingEntry> entry;
    if (!token.empty()) entry = pending_.take_own(token, "clean_browser_cache");
    if (!entry) {
      CacheCleanEntry pending{"clean_cache", key, {}};
      std::int64_t size = 0;
      Json paths = Json::array();
      for (const fs::path& f : folders) {
        pending.paths.push_back(f.string());
        paths.push_back(f.string());
        size += scan::dir_size(f);
      }
      const std::string issued = pending_.issue_uuid(pending);
      return Json{{"needs_confirm", true},
                  {"token", issued},
                  {"msg", "Delete " + scan::fmt_size(size) + " of " + key + " cache?"},
                  {"size_bytes", size},
                  {"paths", paths}};
    }
    const auto* cache = std::get_if<CacheCleanEntry>(&*entry);
    // The token is already spent at this point. One issued for another browser therefore clears
    // nothing and cannot be sent again with the right name.
    if (!cache || cache->browser != key) return Json{{"ok", false}, {"msg", "Token mismatch."}};
    // Clears the folders recorded with the question, not the ones just found, so a folder that
    // appeared in between is left alone.
    std::vector<fs::path> recorded(cache->paths.begin(), cache->paths.end());
    const std::int64_t removed = tools_->browsers.clear(recorded);
    return Json{{"ok", true}, {"msg", "Cleared " + std::to_string(removed) + " cache entries for " + key + "."}};
  });

  methods_.add("list_startup", {}, [this](const MethodArgs&) { return tools_->startup.list_entries(); });
  methods_.add("disable_startup", {{"name", std::nullopt}},
               [this](const MethodArgs& a) { return tools_->startup.disable_startup(a.text(0)); });
  methods_.add("enable_startup", {{"name", std::nullopt}},
               [this](const MethodArgs& a) { return tools_->startup.enable_startup(a.text(0)); });
  methods_.add("list_disabled_startup", {}, [this](const MethodArgs&) { return tools_->startup.list_disabled_startup(); });

  methods_.add("get_protected_apps", {}, [this](const MethodArgs&) -> Json {
    auto config = tools_->protected_apps.get_config();
    if (!config) throw std::runtime_error(config.error().message);
    return *config;
  });
  methods_.add("set_protected_apps", {{"defaults_on", Json(true)}, {"extras", Json()}}, [this](const MethodArgs& a) -> Json {
    const Json& on = a.at(0);
    // Accepts values of other types by whether they are empty or zero: 0, 0.0, "", null, [] and {}
    // mean off. Any text with characters in it means on, even "false" or "0".
    const bool defaults_on = on.is_boolean() ? on.get<bool>()
                             : on.is_number() ? on != Json(0)
                             : on.is_string() ? !on.get<std::string>().empty()
                                              : !on.is_null() && !on.empty();
    auto config = tools_->protected_apps.set_config(defaults_on, a.is_null(1) ? Json::array() : a.at(1));
    if (!config) throw std::runtime_error(config.error().message);
    return Json{{"ok", true}, {"config", *config}};
  });
}

}  // namespace tavro::app
