#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavro::assistant {

// Unicode simple lower-casing of UTF-8 text; invalid sequences become U+FFFD first, so the
// result is always valid UTF-8.
std::string unicode_lower(std::string_view text);

// The text without surrounding Unicode white space (also U+3000, U+00A0 and the like).
std::string_view unicode_trim(std::string_view text);

// The code point that starts at byte i of valid UTF-8 text; *length gets its byte count.
char32_t code_point_at(std::string_view text, std::size_t i, std::size_t* length = nullptr);
// The code point that ends just before byte i (0 at the start of the text).
char32_t code_point_before(std::string_view text, std::size_t i);
// A letter, digit or underscore of any script, as \w of the phrase patterns knows it.
bool is_word_code_point(char32_t cp);
// White space of the Unicode White_Space property.
bool is_space_code_point(char32_t cp);

// The number of code points in valid UTF-8 text.
std::size_t code_point_count(std::string_view text);

}  // namespace tavro::assistant
