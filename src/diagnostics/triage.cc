/*
 * Turns a pasted text into a triage record: it decides whether the text looks like an error, reads
 * a time from it, picks the logged events around that time and, on request, has a model explain
 * them. Control runs from triage into correlate; the model's context is then built from the whole
 * correlated list, while the record carries only its first five events. plain_text needs nothing
 * but a finished record. The event log and the clock are held by reference and must outlive the
 * object, which keeps nothing from one call to the next.
 */
#include "diagnostics/triage.h"

#include <chrono>
#include <cstdio>

#include "base/text.h"
#include "diagnostics/events_text.h"

namespace tavro::diagnostics {

namespace {

using namespace std::chrono;

// Applied on both sides of the pasted time, so the span is ten minutes.
constexpr auto WINDOW = minutes(5);
constexpr std::size_t PASTE_CAP = 800;
constexpr std::size_t CONTEXT_MESSAGE_CAP = 160;

// A local time as a count of seconds on its own scale, for comparing and stepping.
sys_seconds naive(const LocalTime& t) {
  // The time zone is left out: local 12:00 becomes the count for 12:00 UTC. Subtracting the real
  // instant from such a value therefore gives the zone's offset.
  return sys_days{year{t.year} / t.month / t.day} + hours(t.hour) + minutes(t.minute) + seconds(t.second);
}

// Takes only the 19-character form "2024-05-01 10:02:03"; a stamp with a "T" or a fraction gives
// nothing, and correlate then drops that event.
std::optional<sys_seconds> naive_of_stamp(const std::string& s) {
  int y, mo, d, h, mi, se;
  if (s.size() != 19 || std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &se) != 6) return std::nullopt;
  return naive(LocalTime{y, mo, d, h, mi, se, 0});
}

// Strings come back without quotes, other values as their JSON text (41 gives "41").
std::string text_of(const Json& e, const char* key) {
  if (!e.contains(key) || e[key].is_null()) return "?";
  return e[key].is_string() ? e[key].get<std::string>() : e[key].dump();
}

}  // namespace

// Searches twice: by absolute time in the log, then by the local stamp of each event found.
// Without a pasted time neither the window nor the limit of 15 applies.
Json Triage::correlate(const std::optional<LocalTime>& at) const {
  if (!at) return events_.get_events(2, 2, 20);
  // The pasted time is local; the log is read by absolute time. The offset of today may not be
  // the one in force then (summer time), so it is taken again at the first guess.
  const auto offset_at = [&](system_clock::time_point t) { return naive(clock_.local(t)) - floor<seconds>(t); };
  const auto pasted = system_clock::time_point(naive(*at).time_since_epoch());
  const auto guess = pasted - offset_at(clock_.now());
  // Example: 12:00 is pasted from a winter log while summer time (+2 h) is in force. The guess is
  // 10:00 UTC; the offset at that moment is +1 h, so the result is 11:00 UTC.
  const auto when = pasted - offset_at(guess);
  const Json candidates = events_.get_events_between(when - WINDOW, when + WINDOW, 3, 50);
  // The same window on the local scale, both ends included.
  const auto from = naive(*at) - WINDOW;
  const auto to = naive(*at) + WINDOW;
  Json kept = Json::array();
  for (const Json& e : candidates) {
    const auto t = naive_of_stamp(e.value("timestamp", ""));
    if (!t || *t < from || *t > to) continue;
    kept.push_back(e);
    if (kept.size() == 15) break;
  }
  return kept;
}

// force skips the detection only; a forced paste is also marked as detected.
Json Triage::triage(const std::string& text, bool narrate, bool force) const {
  const std::string paste(trim(text));
  // All keys are set before the early return, so callers get the same shape whether or not an
  // error was recognised.
  Json result{{"detected", false},     {"timestamp", nullptr}, {"events", Json::array()},
              {"event_count", 0},      {"nearest_source", nullptr}, {"narrated", nullptr}};
  if (!force && !looks_like_error(paste)) return result;
  result["detected"] = true;
  const auto at = extract_timestamp(paste);
  std::optional<std::string> stamp;
  if (at) stamp = format_datetime(*at);
  Json found = Json::array();
  try {
    found = correlate(at);
  } catch (...) {
    // A log that fails to answer leaves the paste to speak for itself.
  }
  result["timestamp"] = stamp ? Json(*stamp) : Json();
  Json first = Json::array();
  for (std::size_t i = 0; i < found.size() && i < 5; ++i) first.push_back(found[i]);
  result["events"] = first;
  // The count covers the whole list: with 12 events found, "events" holds 5 and this says 12.
  result["event_count"] = found.size();
  if (!found.empty()) result["nearest_source"] = found[0].value("source", "");
  // An empty std::function throws when called, hence the second test. No answer or an empty one
  // leaves "narrated" null.
  if (narrate && narrate_) {
    const auto answer = narrate_("Help me understand this error", model_context(paste, stamp, found));
    if (answer && !answer->empty()) result["narrated"] = *answer;
  }
  return result;
}

std::string Triage::model_context(const std::string& paste, const std::optional<std::string>& stamp,
                                  const Json& events) {
  const std::string cut = cut_chars(paste, PASTE_CAP);
  // The ellipsis tells the model that part of the paste is missing.
  std::string s = "USER PASTED THIS ERROR:\n" + cut + (cut.size() < paste.size() ? "…" : "") + "\n";
  s += "\nTIMESTAMP HINT: " + stamp.value_or("none found") + "\n";
  s += "CORRELATED SYSTEM EVENTS (±5 min, same window):\n";
  if (events.empty()) s += "  (no correlated events found)\n";
  // Six events with capped messages keep the context short however much the log returned.
  for (std::size_t i = 0; i < events.size() && i < 6; ++i) {
    const Json& e = events[i];
    const std::string message = e.contains("message") && e["message"].is_string() ? e["message"].get<std::string>() : "";
    s += "  - [" + text_of(e, "timestamp") + "] " + text_of(e, "level_name") + " " + text_of(e, "source") +
         " id=" + text_of(e, "event_id") + ": " + cut_chars(message, CONTEXT_MESSAGE_CAP) + "\n";
  }
  s += "\nINSTRUCTIONS for your reply (2-3 sentences):\n"
       "- Say in plain English what probably caused this.\n"
       "- If events point at a specific driver/app, name it.\n"
       "- If events are empty, say the OS didn't log anything else and treat the paste alone.\n"
       "- Suggest at most ONE next check (never a fix command).\n"
       "- Do NOT invent additional event IDs or driver names.";
  return s;
}

// Reads the record with defaults and type checks, so missing keys and a null timestamp or source
// only shorten the text.
std::string Triage::plain_text(const Json& result) {
  if (!result.value("detected", false)) return "That didn't look like an error paste. Try pasting the full message.";
  std::string s = "Here's what I can tell from the paste:";
  if (result.contains("timestamp") && result["timestamp"].is_string())
    s += "\n• Timestamp in paste: " + result["timestamp"].get<std::string>();
  const auto n = result.value("event_count", 0);
  if (n > 0) {
    s += "\n• Found " + std::to_string(n) + " system event(s) in the same window.";
    if (result.contains("nearest_source") && result["nearest_source"].is_string())
      s += "\n• Nearest source: " + result["nearest_source"].get<std::string>();
  } else {
    s += "\n• The system didn't log any Critical/Error events in that window.";
  }
  return s + "\n• Open Events to see the raw entries.";
}

}  // namespace tavro::diagnostics
