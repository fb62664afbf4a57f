#include "assistant/intents_text.h"

#include <algorithm>
#include <locale.h>
#include <wctype.h>

#include "base/text.h"
#include "base/unicode_text.h"

namespace tavro::assistant {

namespace {

// The C.UTF-8 locale carries the Unicode case tables whatever the process locale is.
locale_t utf8_locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// Decodes one code point of valid UTF-8 at i and advances i.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  ++i;
  for (; extra > 0 && i < s.size(); --extra, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

}  // namespace

bool is_space_code_point(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool is_word_code_point(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_';
  const locale_t loc = utf8_locale();
  if (loc == static_cast<locale_t>(nullptr)) return false;
  return iswalnum_l(static_cast<wint_t>(cp), loc) != 0;
}

char32_t code_point_at(std::string_view text, std::size_t i, std::size_t* length) {
  if (i >= text.size()) {
    if (length) *length = 0;
    return 0;
  }
  std::size_t next = i;
  const char32_t cp = next_code_point(text, next);
  if (length) *length = next - i;
  return cp;
}

char32_t code_point_before(std::string_view text, std::size_t i) {
  if (i == 0 || i > text.size()) return 0;
  std::size_t start = i - 1;
  while (start > 0 && i - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return code_point_at(text, start);
}

std::string unicode_lower(std::string_view text) {
  // A message's bytes that are no UTF-8 become U+FFFD first, as everywhere in the chat.
  // Most texts are plain ASCII: no validation needed.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return ascii_lower(text);
  return is_valid_utf8(text) ? utf8_lower(text) : utf8_lower(decode_utf8_lossy(text));
}

std::string_view unicode_trim(std::string_view text) { return utf8_trim(text); }

std::size_t code_point_count(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace tavro::assistant
