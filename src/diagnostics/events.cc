/*
 * Turns journal entries from the event source into JSON records, tallies them by source, and
 * answers the bridge's event and crash queries. The queries by hours and by start and end both
 * finish in events_in, which reads entries by priority and then labels and explains each one;
 * crashes come from a separate read but get similar records. Two scales run through the code,
 * journal priority (0 is worst) and event level (1 is worst), and the small helpers convert
 * between them. Nothing is cached, and EventLog holds only references, so the source and the clock
 * must outlive it.
 */
#include "diagnostics/events.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>

#include "base/text.h"
#include "diagnostics/events_sources.h"
#include "diagnostics/events_text.h"

namespace tavro::diagnostics {

namespace {

// Indexed by journal priority, so the order is the syslog order from 0 to 7 and must stay that
// way.
constexpr std::array<const char*, 8> PRIORITY_NAMES{"emerg", "alert", "crit", "err", "warning", "notice", "info", "debug"};

// The highest journal priority that still has the level.
int max_priority_of_level(std::int64_t level) {
  // Levels above 3 also stop at priority 4, so a request for level 5 reads no information entries.
  // Levels of 0 or less give -1, which makes events_in return before it reads the log.
  if (level >= 3) return 4;
  if (level == 2) return 3;
  if (level == 1) return 2;
  return -1;
}

// The first non-empty name wins, so the kernel flag counts only when identifier, command and unit
// are all empty. The result may be empty.
std::string source_of(const platform::LogEntry& e) {
  if (!e.identifier.empty()) return e.identifier;
  if (!e.command.empty()) return e.command;
  if (!e.unit.empty()) return e.unit;
  return e.kernel ? "kernel" : "";
}

// An entry without a message ID is identified by its priority, so a plain error entry gets "3";
// with no priority either, the ID is empty.
std::string event_id_of(const platform::LogEntry& e) {
  if (!e.message_id.empty()) return e.message_id;
  return e.priority >= 0 ? std::to_string(e.priority) : std::string();
}

const char* kind_name(platform::CrashKind kind) {
  switch (kind) {
    case platform::CrashKind::kCoreDump: return "core_dump";
    case platform::CrashKind::kKernelFault: return "kernel_fault";
    case platform::CrashKind::kOomKill: return "oom_kill";
    case platform::CrashKind::kUncleanShutdown: return "unclean_shutdown";
  }
  return "";
}

}  // namespace

int level_of_priority(int priority, int absent) {
  if (priority < 0 || priority > 7) return absent;
  if (priority <= 2) return 1;
  if (priority == 3) return 2;
  if (priority == 4) return 3;
  return priority == 7 ? 5 : 4;
}

std::optional<std::int64_t> whole_number(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // NaN, infinity and doubles beyond the 64-bit range have no defined conversion to an integer,
    // so they are refused before the cast. The cast then cuts toward zero: 2.9 becomes 2.
    if (!std::isfinite(d) || std::fabs(d) > 1e15) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view t = trim(value.get_ref<const std::string&>());
  // from_chars takes a minus sign but no plus sign, so the plus is dropped first.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t out = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // The number must fill the whole text: "24h" stops at the "h" and is refused, and a value too
  // large for 64 bits is reported through ec.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return out;
}

// The hours are clamped before they are multiplied: a million hours is 3.6e15 microseconds, about
// 114 years, while an unbounded argument could overflow. Negative hours put the start after now.
std::int64_t EventLog::since_us(std::int64_t hours) const {
  using namespace std::chrono;
  const auto now = duration_cast<microseconds>(clock_.now().time_since_epoch()).count();
  // Days of hours stay far inside the range of microseconds.
  const std::int64_t span = std::clamp<std::int64_t>(hours, -1'000'000, 1'000'000) * 3'600'000'000LL;
  return now - span;
}

Json EventLog::get_events(std::int64_t hours, std::int64_t max_level, std::int64_t max_results) const {
  // INT64_MAX leaves the window open at its end, so only the start limits it.
  return events_in(since_us(hours), INT64_MAX, max_level, max_results);
}

Json EventLog::get_events_between(std::chrono::system_clock::time_point since,
                                  std::chrono::system_clock::time_point until, std::int64_t max_level,
                                  std::int64_t max_results) const {
  using namespace std::chrono;
  return events_in(duration_cast<microseconds>(since.time_since_epoch()).count(),
                   duration_cast<microseconds>(until.time_since_epoch()).count(), max_level, max_results);
}

Json EventLog::events_in(std::int64_t since, std::int64_t until, std::int64_t max_level,
                         std::int64_t max_results) const {
  Json out = Json::array();
  const int max_priority = max_priority_of_level(max_level);
  if (max_priority < 0 || max_results <= 0) return out;
  // The source gets its own limit, EVENTS_PER_LOG; max_results is applied in the loop, where only
  // records that were kept count toward it.
  auto entries = source_.recent(since, max_priority, EVENTS_PER_LOG, until);
  // A failed read looks the same as a quiet log here; bridge_events adds the hint that tells them
  // apart.
  if (!entries) return out;
  for (const platform::LogEntry& e : *entries) {
    if (static_cast<std::int64_t>(out.size()) >= max_results) break;
    // An entry without a priority becomes level 4, so the next check drops it unless max_level is
    // 4 or more.
    const int level = level_of_priority(e.priority, 4);
    if (level > max_level) continue;
    const std::string source = source_of(e);
    const Explanation label = level_label(level);
    const Explanation why = explain_source(source);
    out.push_back(Json{
        {"timestamp", local_stamp(clock_, e.realtime_us)},
        {"level", level},
        {"level_name", e.priority >= 0 ? PRIORITY_NAMES[static_cast<std::size_t>(e.priority)] : ""},
        {"level_label_en", label.en},
        {"level_label_ja", label.ja},
        {"source", decode_utf8_lossy(source)},
        {"event_id", decode_utf8_lossy(event_id_of(e))},
        {"log", e.user_log ? "Application" : "System"},
        {"message", flatten_message(e.message, EVENT_MESSAGE_CAP)},
        {"explanation_en", why.en},
        {"explanation_ja", why.ja},
    });
  }
  return out;
}

Json EventLog::get_crash_events(std::int64_t hours) const {
  Json out = Json::array();
  auto crashes = source_.crashes(since_us(hours), CRASHES_PER_KIND);
  if (!crashes) return out;
  for (const platform::CrashEntry& c : *crashes) {
    // Caps the whole list across crash kinds. Nothing is sorted here, so the source's order
    // decides which records stay.
    if (out.size() >= CRASH_LIMIT) break;
    const platform::LogEntry& e = c.entry;
    // For an unclean shutdown the level, source, event ID and message are made up here; the entry
    // itself supplies only the timestamp.
    const bool unclean = c.kind == platform::CrashKind::kUncleanShutdown;
    // An interrupted boot counts as critical, as a sudden loss of power would.
    const int level = unclean ? 1 : level_of_priority(e.priority, 2);
    const std::string source = unclean ? "shutdown" : source_of(e);
    const std::string message =
        unclean ? "The boot before this one ended without an orderly shutdown; its last entry was logged at " +
                      local_stamp(clock_, c.previous_boot_last_us) + "."
                : e.message;
    const Explanation label = level_label(level, true);
    const Explanation why = crash_explanation(c.kind, source);
    out.push_back(Json{
        {"timestamp", local_stamp(clock_, e.realtime_us)},
        {"source", decode_utf8_lossy(source)},
        {"level", level},
        {"level_label_en", label.en},
        {"level_label_ja", label.ja},
        {"event_id", unclean ? std::string("unclean") : decode_utf8_lossy(event_id_of(e))},
        {"message", flatten_message(message, CRASH_MESSAGE_CAP)},
        {"explanation_en", why.en},
        {"explanation_ja", why.ja},
        {"kind", kind_name(c.kind)},
    });
  }
  return out;
}

Json EventLog::summarize_events(const Json& events) {
  // max_level holds the most severe level seen, which is the smallest number. It starts at 4, so a
  // source with only level 5 events still shows 4.
  struct Tally {
    std::string source;
    std::int64_t count = 0;
    std::int64_t max_level = 4;
    std::string latest;
  };
  std::vector<Tally> tallies;
  // Maps a source to its position in tallies. Positions stay valid when push_back moves the
  // elements, which pointers would not.
  std::map<std::string, std::size_t> index;
  std::int64_t counts[3] = {0, 0, 0};
  for (const Json& e : events) {
    const std::string source = e.value("source", "");
    // An event with a missing or non-integer level counts in the total but in none of the three
    // severity counts.
    const std::int64_t level = e.contains("level") && e["level"].is_number_integer() ? e["level"].get<std::int64_t>() : 4;
    const std::string stamp = e.value("timestamp", "");
    // tallies.size() is the position a new tally is about to take, so this must come before the
    // push_back; for a known source emplace changes nothing and returns the old position.
    auto [it, added] = index.emplace(source, tallies.size());
    if (added) tallies.push_back(Tally{source, 0, 4, ""});
    Tally& t = tallies[it->second];
    ++t.count;
    t.max_level = std::min(t.max_level, level);
    // Comparing as text works because "YYYY-MM-DD HH:MM:SS" sorts in time order.
    if (t.latest.empty() || stamp > t.latest) t.latest = stamp;
    if (level >= 1 && level <= 3) ++counts[level - 1];
  }
  // Severity goes before volume: a source with one critical event precedes one with 40 warnings.
  // The stable sort leaves full ties in order of first appearance.
  std::stable_sort(tallies.begin(), tallies.end(), [](const Tally& a, const Tally& b) {
    if (a.max_level != b.max_level) return a.max_level < b.max_level;
    return a.count > b.count;
  });
  Json by_source = Json::array();
  // The cut comes after the sort, so the least severe sources drop out, while the totals still
  // cover every event.
  for (std::size_t i = 0; i < tallies.size() && i < SUMMARY_SOURCES; ++i) {
    const Explanation why = explain_source(tallies[i].source);
    by_source.push_back(Json{{"source", tallies[i].source},
                             {"count", tallies[i].count},
                             {"max_level", tallies[i].max_level},
                             {"latest", tallies[i].latest},
                             {"explanation", Json{{"en", why.en}, {"ja", why.ja}}}});
  }
  return Json{{"total", events.size()},
              {"critical", counts[0]},
              {"errors", counts[1]},
              {"warnings", counts[2]},
              {"by_source", std::move(by_source)}};
}

Json EventLog::bridge_events(const Json& hours, const Json& max_level) const {
  const auto h = whole_number(hours);
  const auto l = whole_number(max_level);
  // Hours are checked first, so when both arguments are bad the error names only hours.
  if (!h || !l) {
    const std::string bad = !h ? "hours" : "max_level";
    return Json{{"events", Json::array()},
                {"summary", Json{{"total", 0}}},
                {"error", "The " + bad + " value " + to_json_text(!h ? hours : max_level) + " is not a whole number."}};
  }
  Json events = get_events(*h, *l);
  // Must run before events is moved into the answer. It covers only the records get_events
  // returned, at most 100 by default.
  Json summary = summarize_events(events);
  Json out{{"events", std::move(events)}, {"summary", std::move(summary)}};
  if (const auto why = hint()) {
    out["hint"] = why->first;
    out["hint_ja"] = why->second;
  }
  return out;
}

// Only the access status decides, not whether events were found. kUnreadable leaves the switch for
// the last return, which adds the source's own detail text.
std::optional<std::pair<std::string, std::string>> EventLog::hint() const {
  const platform::LogStatus s = source_.status();
  switch (s.access) {
    case platform::LogAccess::kReadable: return std::nullopt;
    case platform::LogAccess::kNotKept:
      return std::pair{std::string("This machine keeps no system journal, so there are no events to show."),
                       std::string("このマシンはシステムジャーナルを保存していないため、表示するイベントがありません。")};
    case platform::LogAccess::kNoPermission:
      return std::pair{std::string("The system journal cannot be read by this user; members of the systemd-journal or adm group can read it."),
                       std::string("このユーザーはシステムジャーナルを読めません。systemd-journal または adm グループのメンバーなら読めます。")};
    case platform::LogAccess::kNoFiles:
      return std::pair{std::string("No journal files were found on this machine; the journal service may keep none here (as in a container)."),
                       std::string("このマシンにジャーナルファイルが見つかりません。ジャーナルサービスがここでは保存していない可能性があります（コンテナーなど）。")};
    case platform::LogAccess::kUnreadable: break;
  }
  return std::pair{"The system journal could not be read: " + s.detail, "システムジャーナルを読み込めませんでした: " + s.detail};
}

// The answer is a bare list with no room for an error text, so a bad argument looks like a period
// without crashes.
Json EventLog::bridge_crash_events(const Json& hours) const {
  const auto h = whole_number(hours);
  if (!h) return Json::array();
  return get_crash_events(*h);
}

}  // namespace tavro::diagnostics
