#pragma once

#include <optional>
#include <string>

#include "base/json.h"
#include "diagnostics/events.h"
#include "diagnostics/triage.h"
#include "platform/clock.h"
#include "platform/system_probe.h"

namespace tavro::storage {
class Database;
}

namespace tavro::diagnostics {

inline constexpr int BRIEFING_HOURS = 12;

// The once-a-day morning briefing: the score and free-space change between the two newest
// completed scans and the critical and error events of the night.
class Briefing {
 public:
  Briefing(storage::Database& db, const EventLog& events, const platform::SystemProbe& probe,
           const platform::Clock& clock, Narrate narrate)
      : db_(db), events_(events), probe_(probe), clock_(clock), narrate_(std::move(narrate)) {}

  bool should_show_today(bool force = false) const;
  void mark_shown() const;
  Json generate_briefing(int overnight_hours = BRIEFING_HOURS, bool narrate = true) const;
  static std::string plain_text(const Json& briefing);
  static std::string model_context(const Json& briefing);

  // The bridge's get_briefing: the briefing, or `available` false with "already_shown_today".
  Json get_briefing(bool force, bool narrate) const;

 private:
  std::string today() const;
  storage::Database& db_;
  const EventLog& events_;
  const platform::SystemProbe& probe_;
  const platform::Clock& clock_;
  Narrate narrate_;
};

// Free GB from a stored scan record: the first numeric disk_free_gb, free_gb or disk_free, else
// free_gb or free inside disk_usage or disk (values above 1,000,000 are bytes).
std::optional<double> record_free_gb(const Json& record);

}  // namespace tavro::diagnostics
