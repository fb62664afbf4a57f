#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Small pieces shared by the report's builders. Arguments named *_html are markup already;
// everything else is escaped here.
namespace tavro::scan::report {

inline constexpr std::int64_t MB = 1048576;

// The colour roles a figure, a chip or a card can take; each maps to one CSS class.
enum class Tone { normal, faint, red, yellow, green, teal };

// "c-red" and so on: the text colour of the role.
std::string_view tone_class(Tone tone);
// "red" and so on: the role's name, used in card and chip classes ("card lvl-red").
std::string_view tone_name(Tone tone);

// The pair of inline elements that the language toggle shows or hides.
std::string bilingual(std::string_view en_html, std::string_view ja_html);

// The first `max_chars` code points of UTF-8 text and whether anything was left out.
struct Cut {
  std::string text;
  bool cut = false;
};
Cut cut_chars(std::string_view text, std::size_t max_chars);

// The figure-colour rules of the report.
Tone free_space_tone(std::int64_t pct_free);
Tone dupes_tone(std::int64_t total_dupes);
Tone startup_count_tone(std::size_t entries);
Tone temp_size_tone(std::int64_t size);
Tone process_tone(std::int64_t mem_mb);

}  // namespace tavro::scan::report
