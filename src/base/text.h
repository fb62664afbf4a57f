#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// Decodes bytes as UTF-8; every maximal invalid sequence becomes one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// White space as the C locale knows it (blank, tab, line feed, vertical tab, form feed, return).
std::string_view trim(std::string_view text);
std::string ascii_lower(std::string_view text);
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
bool starts_with(std::string_view text, std::string_view prefix);
// Hexadecimal digits in lower case.
std::string to_hex(const unsigned char* data, size_t size);

}  // namespace tavro
