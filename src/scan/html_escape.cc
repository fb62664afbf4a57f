/*
 * Turns raw text into text that HTML can hold, repairing the encoding first and then replacing six
 * special characters.
 */
#include "scan/html_escape.h"

#include "base/text.h"

namespace tavro::scan {

std::string html_escape(std::string_view text) {
  const std::string valid = is_valid_utf8(text) ? std::string(text) : decode_utf8_lossy(text);
  std::string out;
  out.reserve(valid.size() + valid.size() / 8);
  // Going byte by byte cannot split a character: in UTF-8 the bytes of multi-byte characters are
  // all 0x80 or above.
  for (const char c : valid) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\0':  // a NUL is a parse error in HTML
        out += "\xEF\xBF\xBD";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace tavro::scan
