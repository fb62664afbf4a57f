#pragma once

#include <cstdint>

namespace tavro {

// Rounding to the nearest value with ties to even, as every figure shown to users is rounded.
// The tie is decided on the exact binary value, so 2.5 -> 2 and 3.5 -> 4, while 0.35 (stored as
// 0.34999...) -> 0.3 and 0.45 (stored as 0.45000...01) -> 0.5.
std::int64_t round_whole(double value);
double round_to(double value, int decimals);  // decimals 0..15
inline double round1(double value) { return round_to(value, 1); }

}  // namespace tavro
