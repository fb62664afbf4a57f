/*
 * Turns a stored scan record or an advisor result, both held as JSON, into the text a chat turn
 * gives the model as context. Small readers at the top yield zero or empty text for an absent
 * field, so the builders can join their sentences without checking each one. For an explanation,
 * issue_details_from_scan produces the list of findings and issue_context then numbers it for the
 * model. state_line and advisor_context work on their own, straight from the JSON they are given.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "assistant/background_turns.h"
#include "assistant/chat_reply.h"
#include "assistant/intents_text.h"
#include "assistant/regex.h"
#include "base/text.h"
#include "scan/scan_outcome.h"
#include "scan/scan_record.h"

namespace tavro::assistant {

namespace {

// An absent or non-numeric field counts as 0, and a fraction is cut toward zero, so 12.9 becomes
// 12.
std::int64_t int_of(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return 0;
  return it->is_number_integer() ? it->get<std::int64_t>() : static_cast<std::int64_t>(it->get<double>());
}

// A field that is present goes through json_text whatever its type, so callers need not know
// whether it holds text or a number.
std::string text_of(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? std::string() : json_text(*it);
}

// The shortfalls or margins block: "- a\n- b" or "- (none)".
std::string bullet_block(const Json& texts) {
  // An explicit "(none)" tells the model the list is empty instead of leaving a heading with
  // nothing below it.
  if (!texts.is_array() || texts.empty()) return "- (none)";
  std::string out;
  for (const Json& t : texts) {
    if (!out.empty()) out += '\n';
    out += "- " + json_text(t);
  }
  return out;
}

// Any verdict other than the two named ones, an empty one included, reads as NO.
std::string verdict_phrase(const std::string& verdict) {
  if (verdict == "pass") return "YES, this PC can run it comfortably";
  if (verdict == "borderline") return "IT WILL RUN but settings/performance will be tight";
  return "NO, this PC does NOT meet the minimum requirements";
}

// The value of a run of digits as the user typed it: ASCII or full-width ("２", as Japanese input
// gives it); absent for digits of other scripts. A value past any issue number stays at 1000000.
std::optional<std::size_t> digit_run_value(std::string_view run) {
  constexpr std::size_t CAP = 1'000'000;
  std::size_t value = 0;
  for (std::size_t i = 0; i < run.size();) {
    std::size_t length = 1;
    const char32_t cp = code_point_at(run, i, &length);
    // Advancing by at least one byte keeps the loop moving even if the decoder reports a length of
    // 0.
    i += std::max<std::size_t>(length, 1);
    int digit = -1;
    if (cp >= U'0' && cp <= U'9') digit = static_cast<int>(cp - U'0');
    else if (cp >= U'\uFF10' && cp <= U'\uFF19') digit = static_cast<int>(cp - U'\uFF10');
    // One digit of another script rejects the whole run, not just that digit.
    if (digit < 0) return std::nullopt;
    // Capping after each digit keeps the product small, at most 10,000,009 before the cut, so a
    // run of any length cannot overflow. ASCII and full-width digits may be mixed: "１2" gives 1,
    // then 1 * 10 + 2 = 12.
    value = std::min(CAP, value * 10 + static_cast<std::size_t>(digit));
  }
  return value;
}

}  // namespace

// Rebuilds just enough of a ScanRecord for scan::build_issue_details. A field that function newly
// reads must be copied here too, or it is seen with its default value. As Downloads is checked at
// call time, the list can differ from the issue count stored in the scan.
Json issue_details_from_scan(const Json& scan, const std::filesystem::path& downloads, const std::string& drive_label) {
  // Only the fields that the findings read are carried over.
  scan::ScanRecord r;
  const Json disk = scan.value("disk", Json::object());
  r.disk.pct_free = int_of(disk, "pct_free");
  r.disk.fmt_free = text_of(disk, "fmt_free");
  r.total_temp = int_of(scan, "total_temp");
  r.total_temp_fmt = text_of(scan, "total_temp_fmt");
  r.total_dupes = int_of(scan, "total_dupes");
  r.total_dupes_fmt = text_of(scan, "total_dupes_fmt");
  // Only the number of personal apps is carried over; the entries themselves stay at their
  // defaults.
  r.personal_apps.resize(scan.value("personal_apps", Json::array()).size());
  for (const Json& p : scan.value("processes", Json::array()))
    r.processes.push_back({text_of(p, "name"), int_of(p, "mem_mb")});
  return scan::build_issue_details(r, scan::downloads_check(downloads), drive_label);
}

std::string issue_context(const Json& issues, std::string_view message) {
  static const Regex digits("(\\d+)");
  std::string issue;
  // The first run of digits decides: "explain 2 of 7" picks issue 2.
  if (auto m = digits.find(message)) {
    const std::size_t k = digit_run_value(*(*m)[1]).value_or(0);
    // Users count from 1, hence k - 1. A 0, which also stands for an unreadable run, and a number
    // past the end leave issue empty, so the list below is used instead.
    if (k >= 1 && k <= issues.size()) issue = "Issue #" + std::to_string(k) + ": " + text_of(issues[k - 1], "en");
  }
  if (issue.empty()) {
    // The list stops at five, yet the total at the end counts every issue, so the model can tell
    // that there are more.
    for (std::size_t i = 0; i < issues.size() && i < 5; ++i) {
      if (i) issue += '\n';
      issue += "#" + std::to_string(i + 1) + ": " + text_of(issues[i], "en");
    }
  }
  return "Current issues found:\n" + issue + "\n\nUser health summary: " + std::to_string(issues.size()) +
         " issue(s) total.";
}

// The score is worked out from the issue count, not read from the record. A scan without disk data
// leaves gaps in the sentence but still gives one.
std::string state_line(const Json& scan) {
  const auto issues = static_cast<int>(int_of(scan, "issues"));
  const Json disk = scan.value("disk", Json::object());
  return "Health score " + std::to_string(scan::score_for_issues(issues)) + "/100, disk " + text_of(disk, "fmt_free") +
         " free of " + text_of(disk, "total_gb") + " GB, " + std::to_string(issues) + " issues found.";
}

std::string advisor_context(const Json& result) {
  const Json specs = result.value("specs", Json::object());
  const Json req = result.value("req", Json::object());
  const std::string name = text_of(result, "name");
  std::string upper = name;
  // The unsigned char parameter matters: std::toupper is undefined for negative values, which the
  // bytes of non-ASCII letters can be.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const auto bottleneck = result.find("bottleneck");
  // A missing key, a null and an empty text all mean that nothing holds the PC back.
  const bool has_bottleneck = bottleneck != result.end() && !bottleneck->is_null() && !json_text(*bottleneck).empty();
  const std::string user_gpu = std::string(specs.value("gpu_discrete", false) ? "discrete GPU " : "integrated GPU ") +
                               text_of(specs, "gpu_name");
  const std::string gpu_phrase = req.value("gpu_required", false) ? "a discrete gaming GPU" : "a GPU of the given class";

  // One entry per line, with empty strings as blank lines. The facts come first and the rules for
  // the reply last; the user's RAM is repeated inside the rule that depends on it.
  const std::string lines[] = {
      "The user asked: \"can my pc run " + name + "?\"",
      "",
      "The verdict is: " + verdict_phrase(text_of(result, "verdict")) + ".",
      "Bottleneck component (if any): " + (has_bottleneck ? json_text(*bottleneck) : "none — all requirements met"),
      "",
      "What THE USER HAS:",
      "  - CPU: " + text_of(specs, "cpu_name"),
      "  - RAM: " + text_of(specs, "ram_gb") + " GB",
      "  - GPU: " + user_gpu,
      "  - Disk free: " + text_of(specs, "disk_free_gb") + " GB",
      "",
      "What " + upper + " NEEDS at minimum:",
      "  - RAM: " + text_of(req, "ram_gb") + " GB",
      "  - GPU: " + gpu_phrase,
      "  - Disk: " + text_of(req, "disk_gb") + " GB install",
      "",
      "Specific shortfalls (quote only these, invent nothing else):",
      "  " + bullet_block(result.value("fails", Json::array())),
      "Specific tight-margin notes:",
      "  " + bullet_block(result.value("margins", Json::array())),
      "",
      "INSTRUCTIONS for your reply (3-4 friendly sentences):",
      "- Lead with the verdict in plain English.",
      "- If there is a bottleneck, name the exact part (CPU/RAM/GPU/disk).",
      "- NEVER mention 'tier' numbers (like 'tier 5') — that is an internal label.",
      "- NEVER tell the user to upgrade a part they already exceed. The user has " + text_of(specs, "ram_gb") +
          " GB RAM; do not suggest they need more RAM unless shortfalls list explicitly names RAM.",
      "- Suggest low/medium graphics settings only if the verdict is BORDERLINE.",
      "- Do NOT invent additional spec requirements beyond what is listed above.",
  };
  std::string out;
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace tavro::assistant
