/*
 * Holds the decisions that the report's builders share: how a tone becomes a class name, how a
 * language pair is written, where UTF-8 text may be cut and which colour a figure gets. The
 * functions keep no state and depend on their arguments alone, so changing a limit here recolours
 * the figure wherever its rule is used.
 */
#include "scan/report_markup.h"

namespace tavro::scan::report {

namespace {
// The report's own limits; the issue count of the scan uses some of the same figures.
constexpr std::int64_t FREE_PCT_RED = 15;
// Free space from 15 to 24% is yellow; 25% is already green.
constexpr std::int64_t FREE_PCT_YELLOW = 25;
constexpr std::int64_t DUPES_YELLOW_BYTES = 100 * MB;
constexpr std::size_t STARTUP_YELLOW_COUNT = 8;
constexpr std::int64_t TEMP_RED_BYTES = 500 * MB;
constexpr std::int64_t TEMP_YELLOW_BYTES = 100 * MB;
constexpr std::int64_t PROCESS_RED_MB = 1500;
constexpr std::int64_t PROCESS_YELLOW_MB = 600;

// In UTF-8 the second and later bytes of a character have the form 10xxxxxx, so the top two bits
// tell them from a first byte.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string_view tone_name(Tone tone) {
  switch (tone) {
    case Tone::normal:
      return "normal";
    case Tone::faint:
      return "faint";
    case Tone::red:
      return "red";
    case Tone::yellow:
      return "yellow";
    case Tone::green:
      return "green";
    case Tone::teal:
      return "teal";
  }
  // The switch has no default, which lets a compiler warn when a new tone lacks a case. This line
  // serves only values outside the enum.
  return "normal";
}

std::string_view tone_class(Tone tone) {
  switch (tone) {
    case Tone::normal:
      return "c-normal";
    case Tone::faint:
      return "c-faint";
    case Tone::red:
      return "c-red";
    case Tone::yellow:
      return "c-yellow";
    case Tone::green:
      return "c-green";
    case Tone::teal:
      return "c-teal";
  }
  return "c-normal";
}

std::string bilingual(std::string_view en_html, std::string_view ja_html) {
  std::string out = "<span class=\"en\">";
  out += en_html;
  out += "</span><span class=\"ja\">";
  out += ja_html;
  out += "</span>";
  return out;
}

// Returns raw text, so the caller still has to escape it. For "aあb" and a limit of 2, the third
// character starts at byte 4, so the first 4 bytes come back with cut set.
Cut cut_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    // Tested only when a further character begins, so text of exactly max_chars comes back whole
    // and unmarked.
    if (chars == max_chars) return {std::string(text.substr(0, i)), true};
    ++chars;
  }
  return {std::string(text), false};
}

Tone free_space_tone(std::int64_t pct_free) {
  if (pct_free < FREE_PCT_RED) return Tone::red;
  if (pct_free < FREE_PCT_YELLOW) return Tone::yellow;
  return Tone::green;
}

// Duplicates are never red, and a small total is faint rather than green.
Tone dupes_tone(std::int64_t total_dupes) { return total_dupes > DUPES_YELLOW_BYTES ? Tone::yellow : Tone::faint; }

Tone startup_count_tone(std::size_t entries) { return entries > STARTUP_YELLOW_COUNT ? Tone::yellow : Tone::green; }

Tone temp_size_tone(std::int64_t size) {
  if (size > TEMP_RED_BYTES) return Tone::red;
  if (size > TEMP_YELLOW_BYTES) return Tone::yellow;
  return Tone::green;
}

// 600 MB is still green, 601 to 1500 yellow, and red starts at 1501.
Tone process_tone(std::int64_t mem_mb) {
  if (mem_mb > PROCESS_RED_MB) return Tone::red;
  if (mem_mb > PROCESS_YELLOW_MB) return Tone::yellow;
  return Tone::green;
}

}  // namespace tavro::scan::report
