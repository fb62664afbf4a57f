#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "platform/clock.h"
#include "platform/event_source.h"

namespace tavro::diagnostics {

inline constexpr int EVENTS_PER_LOG = 50;
inline constexpr int EVENT_MESSAGE_CAP = 300;
inline constexpr int CRASHES_PER_KIND = 20;
inline constexpr int CRASH_LIMIT = 30;
inline constexpr int CRASH_MESSAGE_CAP = 400;
inline constexpr int SUMMARY_SOURCES = 15;

// The journal's priority as an event level: 0-2 critical (1), 3 error (2), 4 warning (3),
// 5-6 information (4), 7 verbose (5); an absent priority is `absent`.
int level_of_priority(int priority, int absent);

// A bridge argument as a whole number: integers, numbers (their whole part), texts of digits
// with an optional sign and blanks around, booleans as 0 and 1. Anything else is absent.
std::optional<std::int64_t> whole_number(const Json& value);

// The recent-events and crash queries over the event log, and the summary by source.
class EventLog {
 public:
  EventLog(const platform::EventSource& source, const platform::Clock& clock) : source_(source), clock_(clock) {}

  // Event records of the last `hours`, newest first, of level max_level or more severe (only
  // levels 1-3 are read), at most max_results. A log that cannot be read gives an empty list.
  Json get_events(std::int64_t hours = 24, std::int64_t max_level = 3, std::int64_t max_results = 100) const;
  // The same for the entries logged from `since` to `until`, both included.
  Json get_events_between(std::chrono::system_clock::time_point since, std::chrono::system_clock::time_point until,
                          std::int64_t max_level, std::int64_t max_results) const;
  // Crash records of the last `hours`, newest first, at most 30.
  Json get_crash_events(std::int64_t hours = 168) const;
  static Json summarize_events(const Json& events);

  // The bridge's answers: `events` with `summary` (and `hint` when the log cannot be read), and
  // the crash list. Arguments that are not whole numbers give the empty answers.
  Json bridge_events(const Json& hours, const Json& max_level) const;
  Json bridge_crash_events(const Json& hours) const;

  // Why the log cannot be read, in both languages; absent when it can.
  std::optional<std::pair<std::string, std::string>> hint() const;

 private:
  std::int64_t since_us(std::int64_t hours) const;
  Json events_in(std::int64_t since_us, std::int64_t until_us, std::int64_t max_level, std::int64_t max_results) const;
  const platform::EventSource& source_;
  const platform::Clock& clock_;
};

}  // namespace tavro::diagnostics
