#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/local_time.h"
#include "diagnostics/events.h"
#include "platform/clock.h"

namespace tavro::diagnostics {

// Whether a text looks like a pasted error: an error word or code anywhere, or a stack frame on
// a later line.
bool looks_like_error(const std::string& text);

// The first timestamp of the text in local time: ISO, then US with AM/PM, then day-first; a form
// whose first occurrence is no valid date and time gives way to the next.
std::optional<LocalTime> extract_timestamp(const std::string& text);

// Asks the local model; absent when it is switched off, away or answers nothing.
using Narrate = std::function<std::optional<std::string>(const std::string& message, const std::string& context)>;

// Error triage: detection, the events logged around the pasted time (or the latest errors), and
// a short explanation from the local model when one is running.
class Triage {
 public:
  Triage(const EventLog& events, const platform::Clock& clock, Narrate narrate)
      : events_(events), clock_(clock), narrate_(std::move(narrate)) {}

  // The triage result: detected, timestamp, events (first five), event_count, nearest_source,
  // narrated.
  Json triage(const std::string& text, bool narrate = true, bool force = false) const;
  // The text shown when the model gave no answer.
  static std::string plain_text(const Json& result);
  // The model's context for the paste and its correlated events.
  static std::string model_context(const std::string& paste, const std::optional<std::string>& stamp,
                                   const Json& events);

 private:
  Json correlate(const std::optional<LocalTime>& at) const;
  const EventLog& events_;
  const platform::Clock& clock_;
  Narrate narrate_;
};

}  // namespace tavro::diagnostics
