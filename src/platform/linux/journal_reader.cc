/*
 * Answers two questions about the journal: which recent entries matter, and, when there is nothing
 * to read, why. Both open a fresh handle for the call, so no cursor or match carries over between
 * them.
 */
#include "platform/linux/journal_reader.h"


#include <system_error>

#include "platform/linux/journal_handle.h"

namespace tavro::platform {

namespace fs = std::filesystem;

Result<std::vector<LogEntry>> LinuxEventSource::recent(std::int64_t since_us, int max_priority, std::size_t per_log,
                                                       std::int64_t until_us) const {
  auto j = JournalHandle::open(where_);
  if (!j) return std::unexpected(j.error());
  std::vector<LogEntry> out;
  if (max_priority < 0 || per_log == 0) return out;
  j->clear_matches();
  // Lower numbers are more severe: a maximum of 3 matches priorities 0 to 3. Entries without a
  // priority match none of these.
  for (int p = 0; p <= max_priority && p <= 7; ++p) j->match("PRIORITY", std::to_string(p));
  std::size_t system = 0;
  std::size_t user = 0;
  // Newest first from the end; the walk stops at the start time, or once both logs have their
  // share. A damaged stretch of a file ends the walk with what was read before it.
  const bool bounded = until_us != INT64_MAX;
  for (bool more = bounded ? j->before(until_us) : j->last(); more; more = j->previous()) {
    const std::int64_t t = j->time_us();
    if (t < since_us) break;
    if (t > until_us) continue;
    LogEntry e = j->entry();
    // Each log has its own share, so a busy system log cannot crowd out the user's entries;
    // surplus ones are read but not kept.
    std::size_t& taken = e.user_log ? user : system;
    if (taken < per_log) {
      ++taken;
      out.push_back(std::move(e));
    }
    if (system >= per_log && user >= per_log) break;
  }
  return out;
}

LogStatus LinuxEventSource::status() const {
  auto j = JournalHandle::open(where_);
  if (!j) return {LogAccess::kUnreadable, j.error().message};
  // An explicitly named source that opened needs no look at the system's own directories.
  if (!where_.files.empty() || !where_.directory.empty()) return {};
  if (j->lib().has_persistent_files(j->get()) > 0 || j->lib().has_runtime_files(j->get()) > 0) return {};
  std::error_code ec;
  const bool persistent = fs::is_directory("/var/log/journal", ec);
  const bool runtime = fs::is_directory("/run/log/journal", ec);
  if (!persistent && !runtime) return {LogAccess::kNotKept, {}};
  for (const char* dir : {"/var/log/journal", "/run/log/journal"}) {
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      // A journal file is there by name although the library reported none in use, which is taken
      // as lack of permission.
      if (it->path().extension() == ".journal") return {LogAccess::kNoPermission, {}};
    }
  }
  return {LogAccess::kNoFiles, {}};
}

}  // namespace tavro::platform
