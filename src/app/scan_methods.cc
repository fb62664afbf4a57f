// The scan job's bridge methods and opening a report in the main window.
#include <system_error>

#include "app/agent_api.h"
#include "base/file_text.h"
#include "scan/scan_service.h"

namespace tavro::app {

namespace fs = std::filesystem;

namespace {

// The path of a "file:" address, percent-decoded; empty when it is not one.
fs::path path_of_file_uri(const std::string& uri) {
  constexpr std::string_view prefix = "file://";
  if (!uri.starts_with(prefix)) return {};
  std::string path;
  for (size_t i = prefix.size(); i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      path.push_back(static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      path.push_back(uri[i]);
    }
  }
  return path;
}

// A switch as the page's script reads it: false, 0, the empty text and null say no.
bool switch_on(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return !v.is_null();
}

}  // namespace

// Only reports of ours are opened: the main window gives its page the bridge, so no other
// address may be loaded into it.
bool AgentAPI::open_report(const std::string& uri) {
  const fs::path path = path_of_file_uri(uri);
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(path, ec);
  const fs::path folder = fs::weakly_canonical(services_.paths.reports, ec);
  const std::string name = file.filename().string();
  if (path.empty() || file.parent_path() != folder || !name.starts_with("report-") || !name.ends_with(".html") ||
      !fs::is_regular_file(file, ec))
    return false;
  if (PushTarget* window = window_.load()) window->open_address(file_uri(file), file);
  return true;
}

void AgentAPI::add_scan_methods() {
  methods_.add("start_scan", {{"no_dupes", Json(false)}}, [this](const MethodArgs& a) {
    return scans_->start_scan(switch_on(a.at(0)));
  });
  methods_.add("cancel_scan", {}, [this](const MethodArgs&) { return scans_->cancel_scan(); });
  methods_.add("get_scan_progress", {}, [this](const MethodArgs&) { return scans_->get_scan_progress(); });
  methods_.add("open_report", {{"uri", std::nullopt}}, [this](const MethodArgs& a) { return Json(open_report(a.text(0))); });
  methods_.add("get_history", {}, [this](const MethodArgs&) { return scans_->get_history(); });
  methods_.add("delete_history_item", {{"scan_id", std::nullopt}},
               [this](const MethodArgs& a) { return Json(scans_->delete_history_item(a.text(0))); });
  methods_.add("get_scan_detail", {{"scan_id", std::nullopt}},
               [this](const MethodArgs& a) { return scans_->get_scan_detail(a.text(0)); });
}

}  // namespace tavro::app
