/*
 * Trims and lower-cases UTF-8 text by code point. Both functions cut out one sequence by its lead
 * byte, check it with is_valid_utf8 and only then decode it. Malformed bytes are never treated as
 * white space or changed: trimming stops at them and lower-casing copies them.
 */
#include "base/unicode_text.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "base/text.h"

namespace tavro {

namespace {

// The C.UTF-8 locale carries the Unicode case tables whatever the process locale is.
locale_t utf8_locale() {
  // Made once, on first use, and kept for the whole process; null when the system lacks this
  // locale, which utf8_lower checks.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// Looks at the lead byte's range only. A stray continuation byte such as 0x80 yields 2, so callers
// must validate the sequence before decoding.
std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Needs exactly one valid sequence. E3 80 80 starts as 3, then takes six bits twice and ends as
// 0x3000.
char32_t decode(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  char32_t cp = s.size() == 1 ? b : s.size() == 2 ? (b & 0x1F) : s.size() == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
  return cp;
}

// The inverse of decode: U+00E5 is split into C3 A5.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Wider than the set trim uses: U+001C to U+001F count as white space here too.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The length of the white space character that starts `s` (valid UTF-8 only), else 0.
std::size_t space_at_start(std::string_view s) {
  const std::size_t n = sequence_length(static_cast<unsigned char>(s[0]));
  // The length test comes first because substr would silently shorten a sequence cut off at the
  // end.
  if (n > s.size() || !is_valid_utf8(s.substr(0, n))) return 0;
  return is_white_space(decode(s.substr(0, n))) ? n : 0;
}

}  // namespace

std::string_view utf8_trim(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = space_at_start(text);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // The last character starts at the last byte that is no continuation byte.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const std::string_view last = text.substr(start);
    // A malformed tail gives 0, which never equals the size of last, so trimming ends there.
    if (space_at_start(last) != last.size()) break;
    text.remove_suffix(last.size());
  }
  return text;
}

std::string utf8_lower(std::string_view text) {
  // Pure ASCII needs no locale and takes the short way.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return ascii_lower(text);
  const locale_t loc = utf8_locale();
  // Without the locale only A to Z are lowered.
  if (loc == static_cast<locale_t>(nullptr)) return ascii_lower(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead + 32 : lead);
      ++i;
      continue;
    }
    // At the end of the text substr may return fewer bytes than asked for; the size test below
    // catches that.
    const std::string_view seq = text.substr(i, sequence_length(lead));
    if (seq.size() < sequence_length(lead) || !is_valid_utf8(seq)) {
      out += text[i++];  // not UTF-8: the byte stays
      continue;
    }
    const char32_t cp = decode(seq);
    // Maps one code point to one, but the lower-case form may take a different number of bytes, so
    // the result is built anew rather than in place.
    const wint_t lower = towlower_l(static_cast<wint_t>(cp), loc);
    // Never turn a character into a surrogate or past the last code point.
    if ((lower >= 0xD800 && lower <= 0xDFFF) || lower > 0x10FFFF) out.append(seq);
    else append_utf8(out, static_cast<char32_t>(lower));
    i += seq.size();
  }
  return out;
}

}  // namespace tavro
