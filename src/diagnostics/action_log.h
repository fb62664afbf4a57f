#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "base/json.h"
#include "platform/clock.h"

namespace tavro::diagnostics {

inline constexpr std::size_t ACTION_LOG_CAP = 200;

// data/action_log.json: every executed troubleshooter action, oldest first, the newest 200 kept.
// The file is read whole, extended and written back whole under one lock, so actions executed at
// the same time all reach it. A file that cannot be read or is no JSON array is left as it is
// (the new entry is lost).
class ActionLog {
 public:
  ActionLog(std::filesystem::path file, const platform::Clock& clock) : file_(std::move(file)), clock_(clock) {}
  void log_action(const std::string& action, const Json& result);
  // The newest `limit` entries, oldest first; empty for a missing, unreadable or malformed file.
  Json get_action_log(std::size_t limit = 50) const;

 private:
  std::filesystem::path file_;
  const platform::Clock& clock_;
  mutable std::mutex mutex_;
};

}  // namespace tavro::diagnostics
