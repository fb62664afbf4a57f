#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace tavro::platform {

// Cryptographically strong random bytes (tokens, ids).
class Random {
 public:
  virtual ~Random() = default;
  virtual void fill(unsigned char* out, std::size_t size) = 0;

  std::array<unsigned char, 16> bytes16() {
    std::array<unsigned char, 16> b{};
    fill(b.data(), b.size());
    return b;
  }
  std::string uuid4();        // canonical 36-character text
  std::string uuid4_hex12();  // its first 12 hexadecimal digits
};

}  // namespace tavro::platform
