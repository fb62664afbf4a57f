/*
 * Cleans typed text, writes numbers for display and searches text without regard to ASCII case,
 * through helpers that keep no state and do not call each other.
 */
#include "assistant/query_text.h"

#include <charconv>
#include <string_view>

#include "assistant/intents_text.h"
#include "base/rounding.h"
#include "base/text.h"

namespace tavro::assistant {

std::string clean_query(std::string_view text, std::size_t maxlen) {
  constexpr std::string_view REMOVED = "\\/:*?\"<>|;&`$\r\n";
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    // The removed characters are all ASCII, and no byte of a multi-byte UTF-8 sequence is, so
    // dropping single bytes cannot split a character.
    if (REMOVED.find(c) == std::string_view::npos) kept.push_back(c);
  }
  const std::string_view trimmed = unicode_trim(kept);
  // Count characters, not bytes, so a Japanese query is cut where a person would cut it.
  std::size_t chars = 0, end = 0;
  while (end < trimmed.size() && chars < maxlen) {
    ++end;
    while (end < trimmed.size() && (static_cast<unsigned char>(trimmed[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  return std::string(trimmed.substr(0, end));
}

std::string format_decimal(double value, int decimals) {
  const double rounded = round_to(value, decimals);
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
  // A very large value can need more than the 64 bytes of buf in fixed form; to_chars then reports
  // an error and std::to_string takes over.
  std::string text = ec == std::errc() ? std::string(buf, end) : std::to_string(rounded);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string with_thousands(std::int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the number of digits left is a multiple of three: for 12345, i = 2
    // leaves 3, which gives "12,345".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

bool contains_ci(std::string_view text, std::string_view part) {
  // An empty part counts as found in any text.
  return ascii_lower(text).find(ascii_lower(part)) != std::string::npos;
}

}  // namespace tavro::assistant
