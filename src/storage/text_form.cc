/*
 * Turns JSON values into the texts stored as settings. setting_text picks the form by JSON type
 * and passes numbers on to the integer and float helpers. The float helper takes the shortest
 * digits from to_chars and places the decimal point itself.
 */
#include "storage/text_form.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/unicode_text.h"

namespace tavro::storage {

namespace {

std::string python_int_text(const Json& value) {
  // Values above the signed 64-bit maximum, such as 18446744073709551615, would come out negative
  // through the signed branch.
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  return std::to_string(value.get<std::int64_t>());
}

}  // namespace

std::string_view strip_text(std::string_view text) { return utf8_trim(text); }

std::string python_float_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return std::to_string(value);
  const std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));  // e.g. "-1.25e+03"
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  // For 1250.0 the text is "1.25e+03", which gives exponent 3 and, below, the digits "125".
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  std::string sign;
  if (mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa)
    if (c != '.') digits += c;

  // Python changes to exponent form at these limits: 0.00001 gives "1e-05", with at least two
  // exponent digits, and 1e16 gives "1e+16".
  if (exponent < -4 || exponent >= 16) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    out += exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) out += "0";
    return out + std::to_string(magnitude);
  }
  // For 0.00125 the exponent is -3, so two zeros go before "125".
  if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  // 1500.0 has digits "15" and four whole places, so two zeros are added: "1500.0". With 1250.5
  // the digits "12505" outrun the four places and are split after "1250".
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
