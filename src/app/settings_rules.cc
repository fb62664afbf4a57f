/*
 * Checks one setting value against a table of rules and words the refusal. The key finds the rule,
 * the rule's kind picks the check, and small helpers read numbers, times and text. The refusal
 * text is built from the same ranges, lengths and choices as the check, so a change in the table
 * reaches both.
 */
#include "app/settings_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <initializer_list>

namespace tavro::app {

namespace {

enum class Kind { kChoice, kSwitch, kNumber, kText, kLocalTime };

// Which fields count depends on kind: choices for kChoice; min, max and whole for kNumber;
// max_length and allowed for kText. The table fills them by position, so reordering them changes
// what its rows mean.
struct Rule {
  std::string_view key;
  Kind kind;
  std::initializer_list<std::string_view> choices = {};
  double min = 0, max = 0;
  bool whole = false;
  size_t max_length = 0;
  std::string_view allowed = {};  // kText: the characters allowed besides letters and digits; empty: any printable
};

// tray_on_close is a text like the switches, but only exactly "true" hides to the tray and any
// other text quits; it is kept as given, within a short length.
const std::array<Rule, 17> SETTING_RULES = {{
    {"theme", Kind::kChoice, {"system", "dark", "light"}},
    {"language", Kind::kChoice, {"en", "ja"}},
    {"ai_enabled", Kind::kSwitch},
    {"tray_on_close", Kind::kText, {}, 0, 0, false, 16},
    {"onboarded_mode", Kind::kChoice, {"", "work", "personal", "minimal"}},
    {"scan_on_startup", Kind::kSwitch},
    {"schedule_actions", Kind::kText, {}, 0, 0, false, 500, "_, "},
    {"schedule_cadence", Kind::kChoice, {"daily", "weekly", "monthly"}},
    {"schedule_enabled", Kind::kSwitch},
    {"schedule_last_run", Kind::kLocalTime},
    {"show_notifications", Kind::kSwitch},
    {"health_watch_disk_gb", Kind::kNumber, {}, 0.1, 10000, false},
    {"health_watch_enabled", Kind::kSwitch},
    {"health_watch_ram_pct", Kind::kNumber, {}, 1, 100, true},
    {"protected_apps_extra", Kind::kText, {}, 0, 0, false, 4000},
    {"history_retention_days", Kind::kNumber, {}, 1, 3650, true},
    {"protected_apps_defaults", Kind::kSwitch},
}};

// The separator test still works when the first choice is empty, because its quotes are already in
// the text: the result begins "", "work".
std::string quoted_list(std::initializer_list<std::string_view> choices) {
  std::string out;
  for (const auto c : choices) {
    if (!out.empty()) out += ", ";
    out += "\"" + std::string(c) + "\"";
  }
  return out;
}

// std::to_string writes six decimals: 0.1 becomes "0.100000" and is cut to "0.1". For 10000 the
// trimming stops at the point, which is then removed, so the zeros before it stay.
std::string figure(double v) {
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.ends_with('.')) s.pop_back();
  return s;
}

// A number given as a JSON number or as its text ("12", "0.5"); absent for anything else.
std::optional<double> number_of(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  // At most 32 characters, all digits but for one point, keep std::stod within the range of a
  // double, so it cannot throw.
  if (s.empty() || s.size() > 32) return std::nullopt;
  size_t digits = 0, dots = 0;
  for (const char c : s) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++dots;
    else return std::nullopt;
  }
  // Refuses ".5", "5." and "1.2.3"; a sign or an exponent, as in "-1" or "1e3", has already failed
  // in the loop.
  if (digits == 0 || dots > 1 || s.front() == '.' || s.back() == '.') return std::nullopt;
  return std::stod(s);
}

// Checks the shape, not the calendar: a d stands for any digit, any other character for itself.
// Equal lengths make one index valid in both texts.
bool is_local_time(std::string_view s) {
  constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (shape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i]) return false;
  return true;
}

// Works on bytes. With an empty allowed list, bytes from 0x80 up pass, so UTF-8 text is accepted.
bool text_allowed(std::string_view text, std::string_view allowed) {
  for (const char ch : text) {
    // std::isalnum is undefined for negative values, which a plain char can hold.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return false;  // no control characters, line breaks included
    if (!allowed.empty() && !std::isalnum(c) && allowed.find(static_cast<char>(c)) == std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> setting_value_problem(std::string_view key, const Json& value) {
  const auto rule = std::ranges::find(SETTING_RULES, key, &Rule::key);
  if (rule == SETTING_RULES.end()) return std::nullopt;
  const std::string name = "Setting '" + std::string(key) + "' must be ";
  switch (rule->kind) {
    case Kind::kChoice:
      if (value.is_string() && std::ranges::find(rule->choices, value.get<std::string>()) != rule->choices.end())
        return std::nullopt;
      return name + "one of " + quoted_list(rule->choices) + ".";
    case Kind::kSwitch:
      // The switch must come as text; a JSON true or false is refused.
      if (value.is_string() && (value == "true" || value == "false")) return std::nullopt;
      return name + "\"true\" or \"false\".";
    case Kind::kNumber: {
      const auto n = number_of(value);
      // For a whole number from 1 to 100, 85 and "85" pass, 85.5 fails the floor test and 0 fails
      // the minimum.
      if (n && std::isfinite(*n) && *n >= rule->min && *n <= rule->max && (!rule->whole || *n == std::floor(*n)))
        return std::nullopt;
      return name + (rule->whole ? "a whole number" : "a number") + " from " + figure(rule->min) + " to " +
             figure(rule->max) + ".";
    }
    case Kind::kLocalTime:
      if (value.is_string() && (value == "" || is_local_time(value.get<std::string>()))) return std::nullopt;
      return name + "empty or a local time \"YYYY-MM-DD HH:MM:SS\".";
    case Kind::kText:
      if (value.is_string() && value.get_ref<const std::string&>().size() <= rule->max_length &&
          text_allowed(value.get_ref<const std::string&>(), rule->allowed))
        return std::nullopt;
      return name + "a text of at most " + std::to_string(rule->max_length) + " bytes" +
             (rule->allowed.empty() ? std::string(" without control characters")
                                    : " of letters, digits and \"" + std::string(rule->allowed) + "\"") +
             ".";
  }
  return std::nullopt;
}

}  // namespace tavro::app
