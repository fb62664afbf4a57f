/*
 * Formats caller-supplied random bytes as UUID text; the short form is cut from the full one.
 */
#include "base/uuid.h"

#include "base/text.h"

namespace tavro {

std::string uuid4_text(std::array<unsigned char, 16> b) {
  // The high half becomes the version digit: 0xAB turns into 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  const std::string hex = to_hex(b.data(), b.size());
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

std::string uuid4_hex12(std::array<unsigned char, 16> random_bytes) {
  const std::string text = uuid4_text(random_bytes);
  // Skips the dash at index 8 and stops before the fixed version digit.
  return text.substr(0, 8) + text.substr(9, 4);
}

}  // namespace tavro
