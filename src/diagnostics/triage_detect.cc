// Recognising pasted errors and the time written in them.
#include <chrono>
#include <string_view>

#include "base/regex.h"
#include "base/text.h"
#include "diagnostics/triage.h"

namespace tavro::diagnostics {

namespace {

// One pattern per hint; letters are compared without regard to case.
const Regex& error_hints() {
  // Compiled once, on the first call. The adjacent literals join into one pattern, so each
  // continuation must open with its own "|" or two hints would fuse. A hex code needs six digits
  // or more: 0x80070005 counts, 0x1F does not.
  static const Regex r(
      R"((?:traceback|exception)\b|error:|errno|blue\s*screen|bsod|stop\s*code|whea[-_ ]uncorrectable)"
      R"(|kernel[-_ ]?panic|dll\s*(?:fault|crash|not\s*found)|access\s*violation|null\s*reference)"
      R"(|segfault|segmentation\s*fault|page\s*fault|0x[0-9a-f]{6,}|system\.\w+exception)"
      R"(|fatal\s+error|unhandled\s+exception|faulting\s+(?:application|module))"
      R"(|driver_power_state|critical_process_died)");
  return r;
}

// Stack frames of a later line; these are case-sensitive.
const Regex& frame_lines() {
  static const Regex r(R"((?-i)(?:\n\s*at +\w|File "[^"]+", line \d+))");
  return r;
}

// The figures are read from ASCII digits; \d would also take other scripts' digits, which
// `number` cannot read.
const Regex& iso_form() {
  // A fraction after the seconds, as in 10:02:03.123, does not stop the match and is not read.
  static const Regex r(R"(\b(20[0-9][0-9])-([0-9][0-9])-([0-9][0-9])[ T]([0-9][0-9]):([0-9][0-9]):([0-9][0-9])\b)");
  return r;
}

// The groups are month, day, year, hour, minute, optional seconds and the AM/PM mark, which is
// required here.
const Regex& us_form() {
  static const Regex r(R"(([0-9]{1,2})/([0-9]{1,2})/(20[0-9][0-9]) +([0-9]{1,2}):([0-9][0-9])(?::([0-9][0-9]))? *([ap]m))");
  return r;
}

// Numbered like us_form, but group 1 is the day and group 2 the month.
const Regex& day_first_form() {
  static const Regex r(R"(([0-9]{1,2})/([0-9]{1,2})/(20[0-9][0-9]) +([0-9]{1,2}):([0-9][0-9])(?::([0-9][0-9]))?\b)");
  return r;
}

// An absent group reads as 0, so a time without seconds gets :00. The patterns pass digits only,
// four at most, so the sum cannot overflow.
int number(const std::optional<std::string_view>& group) {
  if (!group || group->empty()) return 0;
  int v = 0;
  for (char c : *group) v = v * 10 + (c - '0');
  return v;
}

std::optional<LocalTime> valid(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  // Month and day are checked as plain ints too, since the chrono types store only a small
  // unsigned value. ok() then rejects dates such as 30 February.
  if (month < 1 || month > 12 || day < 1 || !ymd.ok()) return std::nullopt;
  if (hour < 0 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return LocalTime{year, month, day, hour, minute, second, 0};
}

}  // namespace

bool looks_like_error(const std::string& text) {
  // Trimming first leaves only inner line breaks, so a trailing newline does not make a one-line
  // text count as several lines.
  const std::string t(trim(text));
  if (t.empty()) return false;
  // Bytes that are not UTF-8 would keep the patterns from matching at all.
  const std::string s = decode_utf8_lossy(t);
  if (error_hints().search(s)) return true;
  const bool lines = s.find('\n') != std::string::npos || s.find('\r') != std::string::npos;
  return lines && frame_lines().search(s);
}

std::optional<LocalTime> extract_timestamp(const std::string& text) {
  const std::string s = decode_utf8_lossy(text);
  if (auto m = iso_form().find(s)) {
    const auto& g = *m;
    if (auto t = valid(number(g[1]), number(g[2]), number(g[3]), number(g[4]), number(g[5]), number(g[6]))) return t;
  }
  // Must come before the day-first form, which would also match such a text: "3/4/2024 5:06 PM"
  // would become 3 April, 05:06 instead of 4 March, 17:06.
  if (auto m = us_form().find(s)) {
    const auto& g = *m;
    int hour = number(g[4]);
    const bool pm = ascii_lower(*g[7]) == "pm";
    // 5 PM becomes 17, 12 PM stays 12 and 12 AM becomes 0.
    if (pm && hour >= 1 && hour <= 11) hour += 12;
    else if (!pm && hour == 12) hour = 0;
    if (auto t = valid(number(g[3]), number(g[1]), number(g[2]), hour, number(g[5]), number(g[6]))) return t;
  }
  if (auto m = day_first_form().find(s)) {
    const auto& g = *m;
    if (auto t = valid(number(g[3]), number(g[2]), number(g[1]), number(g[4]), number(g[5]), number(g[6]))) return t;
  }
  return std::nullopt;
}

}  // namespace tavro::diagnostics
