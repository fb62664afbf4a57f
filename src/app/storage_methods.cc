// Storage insights: the treemap's folder sizes, files by type, Downloads by age, the privacy view.
#include <chrono>
#include <future>

#include "app/agent_api.h"
#include "app/file_tools.h"
#include "assistant/queries.h"

namespace tavro::app {

namespace {

// Waits for one of the privacy queries; the limit counts from when this wait begins.
Json wait_for(std::future<Json>& f, std::chrono::seconds limit, const char* what) {
  if (f.wait_for(limit) != std::future_status::ready)
    throw std::runtime_error(std::string("The ") + what + " query took too long.");
  return f.get();
}

}  // namespace

void AgentAPI::add_storage_methods() {
  methods_.add("get_folder_sizes", {{"path", Json("")}},
               [this](const MethodArgs& a) -> Json {
                 const std::string path = a.is_null(0) ? "" : a.text(0);
                 if (has_nul(path)) return Json{{"ok", false}, {"base", path}, {"folders", Json::array()}};
                 return tools_->insights.get_folder_sizes(path);
               });
  methods_.add("get_file_type_breakdown", {}, [this](const MethodArgs&) { return tools_->insights.get_file_type_breakdown(); });
  methods_.add("get_downloads_aging", {}, [this](const MethodArgs&) { return tools_->insights.get_downloads_aging(); });
  methods_.add("load_privacy", {}, [this](const MethodArgs&) -> Json {
    // The three queries run at once; a limit that passes fails the call as a whole, after the
    // queries still running have finished (a std::async future waits for its thread).
    std::future<Json> caches = std::async(std::launch::async, [this] { return queries_->get_browser_cache_sizes(); });
    std::future<Json> connections = std::async(std::launch::async, [this] { return queries_->get_network_connections(); });
    std::future<Json> sensitive = std::async(std::launch::async, [this] { return queries_->get_sensitive_files(); });
    const Json cache_result = wait_for(caches, std::chrono::seconds(20), "browser cache");
    const Json connection_result = wait_for(connections, std::chrono::seconds(15), "connection");
    const Json sensitive_result = wait_for(sensitive, std::chrono::seconds(15), "sensitive file");
    const Json files = sensitive_result.value("files", Json::array());
    return Json{{"ok", true},
                {"browserCache", cache_result.value("browsers", Json::object())},
                {"connections", connection_result.value("connections", Json::array())},
                {"sensitiveFiles", files},
                {"sensitiveCount", files.size()}};
  });
}

}  // namespace tavro::app
