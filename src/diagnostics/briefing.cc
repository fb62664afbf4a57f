/*
 * Gathers the facts of a morning briefing as JSON and words them as highlights. generate_briefing
 * compares the two newest completed scans, adds free disk space and the recent events, and can
 * have narrate_ retell the result from the text of model_context. get_briefing first asks
 * should_show_today, which compares the stored date with today's. Producing a briefing doesn't
 * store that date: mark_shown has to be called for the day to count as done.
 */
#include "diagnostics/briefing.h"

#include <cmath>
#include <map>

#include "base/rounding.h"
#include "base/text.h"
#include "storage/database.h"

namespace tavro::diagnostics {

namespace {

// 1024 * 1024 * 1024, so the GB here are binary ones.
constexpr double BYTES_PER_GB = 1073741824.0;

std::string one_decimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", round1(v));
  return buf;
}

// Words one value for the model: null becomes "unknown", 12.34 becomes "12.3", and a whole number
// such as 87 stays as it is.
std::string fact(const Json& v) {
  if (v.is_null()) return "unknown";
  if (v.is_number_float()) return one_decimal(v.get<double>());
  return v.dump();
}

std::optional<std::int64_t> integer_of(const Json& row, const char* key) {
  // The key is tested first because indexing a const object with a missing key isn't allowed. A
  // fractional number is rounded to a whole one.
  if (!row.contains(key) || !row[key].is_number()) return std::nullopt;
  return row[key].is_number_integer() ? row[key].get<std::int64_t>() : round_whole(row[key].get<double>());
}

}  // namespace

// Tries the flat keys first, then the nested objects, and takes the first number it meets. Flat
// values are returned unchanged, as GB.
std::optional<double> record_free_gb(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  for (const char* key : {"disk_free_gb", "free_gb", "disk_free"})
    if (record.contains(key) && record[key].is_number()) return record[key].get<double>();
  for (const char* outer : {"disk_usage", "disk"}) {
    if (!record.contains(outer) || !record[outer].is_object()) continue;
    const Json& d = record[outer];
    for (const char* key : {"free_gb", "free"}) {
      if (!d.contains(key) || !d[key].is_number()) continue;
      const double v = d[key].get<double>();
      // A nested value may be in bytes or in GB, told apart by its size: 53687091200 is over a
      // million and becomes 50.0, while 500 stays 500.
      return v > 1'000'000 ? v / BYTES_PER_GB : v;
    }
    // The first nested object present decides: if "disk_usage" holds no number, "disk" isn't
    // tried.
    return std::nullopt;
  }
  return std::nullopt;
}

std::string Briefing::today() const { return format_date(clock_.local_now()); }

bool Briefing::should_show_today(bool force) const {
  if (force) return true;
  const std::string enabled = db_.get_setting("briefing_enabled").value_or("true");
  // A missing or empty setting means switched on, and case doesn't matter; any text other than
  // "true" switches the briefing off.
  if (!enabled.empty() && ascii_lower(enabled) != "true") return false;
  // With no date stored the empty string differs from today's date, so the first briefing is
  // shown.
  return db_.get_setting("last_briefing_date").value_or("") != today();
}

// A failed write is ignored; the day then stays unmarked and the briefing can be shown again.
void Briefing::mark_shown() const { (void)db_.set_setting("last_briefing_date", today()); }

Json Briefing::generate_briefing(int hours, bool narrate) const {
  // Every key exists from the start, with null for unknown and 0 for counts. model_context indexes
  // a const object and depends on that.
  Json b{{"available", true},   {"date", today()},      {"overnight_hours", hours}, {"score_now", nullptr},
         {"score_prev", nullptr}, {"score_delta", nullptr}, {"issues_now", 0},      {"issues_prev", 0},
         {"disk_free_gb", nullptr}, {"disk_free_prev", nullptr}, {"overnight_errors", 0}, {"overnight_crits", 0},
         {"top_sources", Json::array()}, {"highlights", Json::array()}, {"narrated", nullptr}};

  // A failed read is treated like an empty history, so the scores stay null and the briefing still
  // comes.
  const Json scans = db_.list_scans(10, 0, "completed").value_or(Json::array());
  // Copies the facts of scan i into the given keys. A missing scan leaves the defaults; a missing
  // score stays null, while a missing issue count becomes 0.
  const auto take = [&](std::size_t i, const char* score, const char* issues, const char* disk) {
    if (scans.size() <= i) return;
    const Json& row = scans[i];
    if (auto s = integer_of(row, "score")) b[score] = *s;
    b[issues] = integer_of(row, "issues").value_or(0);
    const Json record = db_.get_scan_data(row.value("id", "")).value_or(Json());
    if (auto free = record_free_gb(record)) b[disk] = *free;
  };
  take(0, "score_now", "issues_now", "disk_free_gb");
  take(1, "score_prev", "issues_prev", "disk_free_prev");
  // If the newest scan recorded no free space, the drive is measured now. The previous figure has
  // no such substitute.
  if (b["disk_free_gb"].is_null()) {
    if (auto d = probe_.disk_usage(probe_.system_drive())) b["disk_free_gb"] = round1(double(d->free_bytes) / BYTES_PER_GB);
  }
  // Needs both scores: 82 now and 75 before give 7.
  if (b["score_now"].is_number() && b["score_prev"].is_number())
    b["score_delta"] = b["score_now"].get<std::int64_t>() - b["score_prev"].get<std::int64_t>();

  Json events = Json::array();
  try {
    events = events_.get_events(hours, 2, 100);
  } catch (...) {
    // No events then; the briefing still comes.
  }
  std::int64_t crits = 0, errors = 0;
  std::vector<std::pair<std::string, int>> counts;
  // Maps a source to its place in counts, so that counts keeps the order in which sources first
  // appear.
  std::map<std::string, std::size_t> at;
  for (const Json& e : events) {
    // An event without a level gets 4 and so counts neither as critical nor as an error, though
    // its source is still counted.
    const int level = e.value("level", 4);
    if (level == 1) ++crits;
    if (level == 2) ++errors;
    const std::string source = e.value("source", "");
    if (source.empty()) continue;
    // emplace leaves a known source alone and returns its entry, so the index is right for new and
    // known sources alike.
    auto [it, added] = at.emplace(source, counts.size());
    if (added) counts.emplace_back(source, 0);
    ++counts[it->second].second;
  }
  // The stable sort keeps sources with equal counts in order of appearance: A, B, B, C gives B, A,
  // C.
  std::stable_sort(counts.begin(), counts.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  Json top = Json::array();
  for (std::size_t i = 0; i < counts.size() && i < 3; ++i) top.push_back(counts[i].first);
  b["overnight_errors"] = errors;
  b["overnight_crits"] = crits;
  b["top_sources"] = top;

  Json highlights = Json::array();
  if (b["score_delta"].is_number()) {
    const auto delta = b["score_delta"].get<std::int64_t>();
    const std::string prev = b["score_prev"].dump(), now = b["score_now"].dump();
    // A difference of 0 adds no sentence.
    if (delta > 0)
      highlights.push_back("Health score up " + std::to_string(delta) + " points since last scan (" + prev + " → " + now + ").");
    else if (delta < 0)
      highlights.push_back("Health score dropped " + std::to_string(-delta) + " points (" + prev + " → " + now + ").");
  }
  if (b["disk_free_gb"].is_number() && b["disk_free_prev"].is_number()) {
    // Rounded before the test, so a loss of 0.54 GB becomes 0.5 and goes unmentioned, while 0.6 is
    // reported.
    const double delta = round1(b["disk_free_gb"].get<double>() - b["disk_free_prev"].get<double>());
    if (delta < -0.5) highlights.push_back("Disk filled by " + one_decimal(-delta) + " GB since the previous scan.");
    else if (delta > 0.5) highlights.push_back("Disk freed up by " + one_decimal(delta) + " GB since the previous scan.");
  }
  const std::string h = std::to_string(hours);
  // Critical events take the place of the sentence about errors, and fewer than 5 errors aren't
  // mentioned.
  if (crits > 0) {
    highlights.push_back(std::to_string(crits) + " critical event(s) in the last " + h + " h — check Events.");
  } else if (errors >= 5) {
    std::vector<std::string> names;
    for (const Json& s : top) names.push_back(s.get<std::string>());
    highlights.push_back(std::to_string(errors) + " errors in the last " + h + " h from " +
                         (names.empty() ? std::string("various sources") : join(names, ", ")) + ".");
  }
  // Ensures at least one highlight, so plain_text has more than its greeting to show.
  if (highlights.empty()) highlights.push_back("Everything looks quiet overnight — no critical events, no score drop.");
  b["highlights"] = highlights;

  // narrate_ may be unset, which is tested before the call. An empty answer or an exception leaves
  // "narrated" null.
  if (narrate && narrate_) {
    try {
      const auto answer = narrate_("Give me the morning briefing", model_context(b));
      if (answer && !answer->empty()) b["narrated"] = *answer;
    } catch (...) {
      // Without the model the plain text is shown.
    }
  }
  return b;
}

std::string Briefing::model_context(const Json& b) {
  std::vector<std::string> names;
  for (const Json& s : b.value("top_sources", Json::array())) names.push_back(s.get<std::string>());
  return "MORNING BRIEFING FACTS (do NOT invent beyond these):\n"
         "- Health score now: " + fact(b["score_now"]) + "  prev: " + fact(b["score_prev"]) + "  delta: " + fact(b["score_delta"]) + "\n"
         "- Issues now: " + fact(b["issues_now"]) + "  prev: " + fact(b["issues_prev"]) + "\n"
         "- Free disk GB now: " + fact(b["disk_free_gb"]) + "  prev: " + fact(b["disk_free_prev"]) + "\n"
         "- Overnight critical events: " + fact(b["overnight_crits"]) + "\n"
         "- Overnight error events: " + fact(b["overnight_errors"]) + "\n"
         "- Top event sources: " + (names.empty() ? std::string("none") : join(names, ", ")) + "\n"
         "Write a 2-sentence 'good morning' briefing summarizing these facts in plain English. If nothing is wrong, "
         "say so cheerfully. Do NOT invent numbers. Do NOT recommend upgrades unless an issue is listed above.";
}

// Needs no model: it lists the highlights under a greeting, and a missing date or list simply
// leaves its place empty.
std::string Briefing::plain_text(const Json& b) {
  std::string s = "Good morning. Here's the overnight briefing (" + b.value("date", "") + ").";
  for (const Json& h : b.value("highlights", Json::array())) s += "\n• " + h.get<std::string>();
  return s;
}

Json Briefing::get_briefing(bool force, bool narrate) const {
  // The same reason is returned when the setting has switched the briefing off; force passes both
  // tests.
  if (!should_show_today(force)) return Json{{"available", false}, {"reason", "already_shown_today"}};
  return generate_briefing(BRIEFING_HOURS, narrate);
}

}  // namespace tavro::diagnostics
