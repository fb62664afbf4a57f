#include "base/rounding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tavro {

std::int64_t round_whole(double value) {
  // The default floating-point environment rounds to nearest with ties to even.
  return static_cast<std::int64_t>(std::nearbyint(value));
}

double round_to(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  // printf rounds the exact binary value correctly (ties to even), which is what rounding a
  // stored double to a number of decimals means; reading the text back gives the nearest double.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return std::strtod(buf, nullptr);
}

}  // namespace tavro
