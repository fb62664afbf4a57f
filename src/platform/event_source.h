#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavro::platform {

// One entry of the system's event log, as it was recorded. Texts are the recorded bytes (not
// necessarily UTF-8); an absent field is empty.
struct LogEntry {
  std::int64_t realtime_us = 0;  // wall-clock time of the entry, microseconds since 1970 (UTC)
  int priority = -1;             // syslog priority 0 (emergency) .. 7 (debug); -1 when absent or not a number
  std::string identifier;        // the program's own name for itself (SYSLOG_IDENTIFIER)
  std::string command;           // the process name (_COMM)
  std::string unit;              // the service that logged it, system or user
  std::string message_id;        // a catalogue id of the kind of message, when the program gave one
  std::string message;           // at most a few KB of the text
  std::string boot_id;
  bool user_log = false;         // from the user's own journal rather than the system's
  bool kernel = false;           // logged by the kernel
};

// What kind of crash an entry records.
enum class CrashKind { kCoreDump, kKernelFault, kOomKill, kUncleanShutdown };

struct CrashEntry {
  CrashKind kind;
  // For an unclean shutdown: the first entry of the boot that followed, with the message saying
  // when the interrupted boot logged last.
  LogEntry entry;
  std::int64_t previous_boot_last_us = 0;  // unclean shutdown: when the interrupted boot logged last
};

// Whether the event log can be read, and if not, why.
enum class LogAccess { kReadable, kNotKept, kNoPermission, kNoFiles, kUnreadable };

struct LogStatus {
  LogAccess access = LogAccess::kReadable;
  std::string detail;  // the system's own message for kUnreadable
};

// Reads the system's event log: "the newest warnings or worse since T", "the crashes since T".
// Every call opens the log afresh and closes it again, so a source may be used from any number
// of threads. A log that is not present or cannot be read gives an empty list, and `status`
// says why.
class EventSource {
 public:
  virtual ~EventSource() = default;

  // The newest entries from `since_us` to `until_us` (both included) with a priority of at most
  // `max_priority`, newest first: at most `per_log` from the system's log and at most `per_log`
  // from the user's own.
  virtual Result<std::vector<LogEntry>> recent(std::int64_t since_us, int max_priority, std::size_t per_log,
                                               std::int64_t until_us = INT64_MAX) const = 0;

  // Core dumps, kernel oopses, panics and BUG lines, out-of-memory kills and boots that ended
  // without an orderly shutdown, since `since_us`, newest first, at most `per_kind` of each kind.
  virtual Result<std::vector<CrashEntry>> crashes(std::int64_t since_us, std::size_t per_kind) const = 0;

  // Whether the log can be read: not kept on this machine, not readable by this user, no files.
  virtual LogStatus status() const = 0;
};

}  // namespace tavro::platform
