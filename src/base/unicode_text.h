#pragma once

#include <string>
#include <string_view>

namespace tavro {

// Lower case for letters of every script (Unicode's simple mappings), so that "ÅSA" and "åsa"
// compare equal. Bytes that are not valid UTF-8 are kept as they are: a file name that is no
// UTF-8 still lower-cases to the same bytes each time.
std::string utf8_lower(std::string_view text);

// Without the white space of every script at either end: the ASCII blanks and controls, and
// spaces such as U+00A0 and the ideographic space U+3000 that Japanese input gives.
std::string_view utf8_trim(std::string_view text);

}  // namespace tavro
