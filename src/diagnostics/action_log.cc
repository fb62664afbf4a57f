#include "diagnostics/action_log.h"

#include <fstream>
#include <system_error>

#include "base/file_text.h"

namespace tavro::diagnostics {

namespace fs = std::filesystem;

namespace {

// The stored array; an absent file is an empty one, anything unreadable is absent.
std::optional<Json> read_array(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return ec ? std::nullopt : std::optional<Json>(Json::array());
  const auto text = read_file_text(file);
  if (!text) return std::nullopt;
  Json value = Json::parse(*text, nullptr, false);
  if (value.is_discarded() || !value.is_array()) return std::nullopt;
  return value;
}

}  // namespace

void ActionLog::log_action(const std::string& action, const Json& result) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  auto entries = read_array(file_);
  if (!entries) return;
  entries->push_back(Json{{"timestamp", format_datetime(clock_.local_now())}, {"action", action}, {"result", result}});
  if (entries->size() > ACTION_LOG_CAP) entries->erase(entries->begin(), entries->end() - ACTION_LOG_CAP);
  // Written beside the file and renamed over it, so a failed write never leaves half a log.
  const fs::path temp = file_.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << to_json_text(*entries, 2);
    if (!out) {
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, file_, ec);
  if (ec) fs::remove(temp, ec);
}

Json ActionLog::get_action_log(std::size_t limit) const {
  std::lock_guard lock(mutex_);
  const auto entries = read_array(file_);
  if (!entries) return Json::array();
  if (entries->size() <= limit) return *entries;
  return Json(entries->end() - static_cast<std::ptrdiff_t>(limit), entries->end());
}

}  // namespace tavro::diagnostics
