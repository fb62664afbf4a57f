#pragma once

#include <array>
#include <string>

namespace tavro {

// The canonical text of a version-4 UUID made from 16 random bytes (the version and variant bits
// are set here): 36 lower-case characters in groups of 8-4-4-4-12.
std::string uuid4_text(std::array<unsigned char, 16> random_bytes);
// The first 12 hexadecimal digits of that text (48 random bits).
std::string uuid4_hex12(std::array<unsigned char, 16> random_bytes);

}  // namespace tavro
