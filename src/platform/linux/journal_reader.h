#pragma once

#include <filesystem>
#include <vector>

#include "platform/event_source.h"

namespace tavro::platform {

// Where the reader finds journal files: named files, one folder of them, or (both empty) the
// machine's own system and user journals.
struct JournalLocation {
  std::vector<std::filesystem::path> files;
  std::filesystem::path directory;
};

// The event log read from the systemd journal through sd_journal.
class LinuxEventSource final : public EventSource {
 public:
  explicit LinuxEventSource(JournalLocation where = {}) : where_(std::move(where)) {}

  Result<std::vector<LogEntry>> recent(std::int64_t since_us, int max_priority, std::size_t per_log,
                                       std::int64_t until_us = INT64_MAX) const override;
  Result<std::vector<CrashEntry>> crashes(std::int64_t since_us, std::size_t per_kind) const override;
  LogStatus status() const override;

 private:
  JournalLocation where_;
};

}  // namespace tavro::platform
