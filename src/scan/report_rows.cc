/*
 * Builds the table rows of the report for temp items, duplicate groups, startup entries and
 * processes. Each builder walks its vector in order, escapes the record's strings and joins the
 * rows into one string, with size and memory colours taken from the shared tone rules. An empty
 * vector gives an empty string, so a message for an empty table has to come from the caller.
 */
#include <algorithm>

#include "base/rounding.h"
#include "scan/html_escape.h"
#include "scan/report.h"
#include "scan/report_markup.h"

namespace tavro::scan::report {

namespace {
// Later groups are dropped without a note in the rows, so the order of the input decides which
// ones are seen.
constexpr std::size_t DUPE_ROWS_MAX = 20;
constexpr std::size_t COMMAND_CHARS_MAX = 65;
// Stands in for the RAM size when the record gives zero or less, which also keeps the bar width
// from dividing by zero.
constexpr std::int64_t DEFAULT_SCALE_GB = 32;

std::string temp_marker(Tone tone) {
  switch (tone) {
    case Tone::red:
      return "🔴";
    case Tone::yellow:
      return "🟡";
    // Takes green and the roles that temp_size_tone does not return.
    default:
      return "🟢";
  }
}

std::string startup_row(const StartupEntry& e) {
  // Cut before escaping: the limit then counts real characters, and an entity such as the one for
  // an ampersand cannot be split in the middle.
  const Cut command = cut_chars(e.command, COMMAND_CHARS_MAX);
  std::string out = "<tr><td><span class=\"app-name\">" + html_escape(e.name) + "</span> ";
  out += e.it_managed ? "<span class=\"chip chip-red\">IT管理 / IT-managed</span>"
                      : "<span class=\"chip chip-yellow\">個人 / Personal</span>";
  // The full command goes into the tooltip. It sits inside a double-quoted attribute, so this
  // relies on html_escape covering the quote character.
  out += "</td><td><div class=\"cmd\" title=\"" + html_escape(e.command) + "\">";
  out += html_escape(command.text);
  if (command.cut) out += "…";
  out += "</div></td><td class=\"action\">";
  out += e.it_managed ? "<span class=\"c-faint\">Skip / スキップ</span>"
                      : "<strong class=\"c-yellow\">Review / 確認</strong>";
  out += "</td></tr>\n";
  return out;
}
}  // namespace

std::string build_temp_rows(const std::vector<TempItem>& items) {
  std::string out;
  for (const TempItem& item : items) {
    const Tone tone = temp_size_tone(item.size);
    out += "<tr><td><div class=\"loc\"><span class=\"marker\">" + temp_marker(tone) + "</span><div>";
    out += "<span class=\"en\">" + html_escape(item.name_en) + "</span>";
    out += "<span class=\"ja name-ja\">" + html_escape(item.name_ja) + "</span></div></div></td>";
    out += "<td class=\"path\">" + html_escape(item.path) + "</td>";
    out += "<td class=\"size ";
    out += tone_class(tone);
    out += "\">" + html_escape(item.size_fmt) + "</td></tr>\n";
  }
  return out;
}

std::string build_dupe_rows(const std::vector<DuplicateGroup>& groups) {
  std::string out;
  const std::size_t rows = std::min(groups.size(), DUPE_ROWS_MAX);
  for (std::size_t i = 0; i < rows; ++i) {
    const DuplicateGroup& g = groups[i];
    std::string names;
    // Names at most two files; the rest are only counted. A group with count 5 reads "a, b +3
    // more".
    for (std::size_t f = 0; f < g.files.size() && f < 2; ++f) {
      if (f) names += ", ";
      names += html_escape(g.files[f].name);
    }
    // Worked out from count, not from the length of files, so the sum is right only if files holds
    // at least two entries.
    if (g.count > 2) names += " +" + std::to_string(g.count - 2) + " more";
    out += "<tr><td class=\"files\">" + names + "</td>";
    out += "<td class=\"num center\">" + std::to_string(g.count) + "</td>";
    out += "<td class=\"num\">" + html_escape(g.total_fmt) + "</td>";
    out += "<td class=\"num\"><strong class=\"c-green\">" + html_escape(g.saveable_fmt) + "</strong></td></tr>\n";
  }
  return out;
}

// Two passes put the IT-managed entries first and keep the given order within both halves.
std::string build_startup_rows(const std::vector<StartupEntry>& entries) {
  std::string out;
  for (const StartupEntry& e : entries)
    if (e.it_managed) out += startup_row(e);
  for (const StartupEntry& e : entries)
    if (!e.it_managed) out += startup_row(e);
  return out;
}

std::string build_proc_rows(const std::vector<ProcessEntry>& processes, std::int64_t total_ram_gb) {
  // The full bar stands for all RAM in MB: 16 GB gives 16384, and an unknown size gives 32 * 1024
  // = 32768.
  const double scale_mb = static_cast<double>((total_ram_gb > 0 ? total_ram_gb : DEFAULT_SCALE_GB) * 1024);
  std::string out;
  for (const ProcessEntry& p : processes) {
    // With 16 GB, a process of 4096 MB gets 4096 / 16384 * 100 = 25. The clamp holds the bar
    // inside its track when a process reports more than the scale.
    const std::int64_t width =
        std::clamp<std::int64_t>(round_whole(static_cast<double>(p.mem_mb) / scale_mb * 100), 0, 100);
    // One name serves both the fill- and the c- class below. process_tone returns red, yellow or
    // green, the three roles that have a fill- rule.
    const std::string_view colour = tone_name(process_tone(p.mem_mb));
    out += "<tr><td class=\"proc\">" + html_escape(p.name) + "</td><td><div class=\"bar-row\">";
    out += "<div class=\"bar\"><div class=\"bar-fill fill-";
    out += colour;
    out += "\" style=\"width:" + std::to_string(width) + "%\"></div></div>";
    out += "<span class=\"mem c-";
    out += colour;
    out += "\">" + std::to_string(p.mem_mb) + " MB</span></div></td></tr>\n";
  }
  return out;
}

}  // namespace tavro::scan::report
