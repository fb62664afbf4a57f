#include "storage/text_form.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tavro::storage {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes s when it is exactly one well-formed sequence; 0xFFFFFFFF otherwise.
char32_t decode(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0xFFFFFFFF;
  const unsigned char lead = b(0);
  std::size_t need = 0;
  char32_t c = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    need = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    need = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    need = 3;
    c = lead & 0x07;
  } else {
    return 0xFFFFFFFF;
  }
  if (s.size() != need + 1) return 0xFFFFFFFF;
  for (std::size_t i = 1; i <= need; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0xFFFFFFFF;
    c = (c << 6) | (b(i) & 0x3F);
  }
  return c;
}

// Length of the sequence that starts with this lead byte (1 for stray bytes).
std::size_t sequence_length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

std::string python_int_text(const Json& value) {
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  return std::to_string(value.get<std::int64_t>());
}

}  // namespace

std::string_view strip_text(std::string_view text) {
  for (;;) {
    if (text.empty()) return text;
    const std::size_t n = sequence_length(static_cast<unsigned char>(text.front()));
    if (n > text.size() || !is_white_space(decode(text.substr(0, n)))) break;
    text.remove_prefix(n);
  }
  for (;;) {
    if (text.empty()) return text;
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(decode(text.substr(start)))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string python_float_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return std::to_string(value);
  const std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));  // e.g. "-1.25e+03"
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  std::string sign;
  if (mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa)
    if (c != '.') digits += c;

  if (exponent < -4 || exponent >= 16) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    out += exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) out += "0";
    return out + std::to_string(magnitude);
  }
  if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0') + ".0";
  return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string setting_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Python's str(True) is "True"; kept so that a stored boolean reads the same as before.
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  if (value.is_number_integer()) return python_int_text(value);
  if (value.is_number_float()) return python_float_text(value.get<double>());
  if (value.is_null()) return "None";
  return to_json_text(value);
}

}  // namespace tavro::storage
