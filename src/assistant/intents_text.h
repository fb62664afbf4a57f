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

// The number of code points in valid UTF-8 text.
std::size_t code_point_count(std::string_view text);

}  // namespace tavro::assistant
