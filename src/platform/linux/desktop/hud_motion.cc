/*
 * Computes the HUD's easing by solving a cubic Bézier timing curve numerically, and builds the
 * status dot's pulse from it.
 */
#include "platform/linux/desktop/hud_motion.h"

namespace tavro::platform::hud {

namespace {

double bezier(double x1, double y1, double x2, double y2, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const auto at = [](double a, double b, double t) {
    return 3 * a * t * (1 - t) * (1 - t) + 3 * b * t * t * (1 - t) + t * t * t;
  };
  // x(t) rises monotonically for these curves, so bisection finds t for x.
  double lo = 0;
  double hi = 1;
  // Each turn halves the interval, so 24 leave t within about 6e-8.
  for (int i = 0; i < 24; ++i) {
    const double mid = (lo + hi) / 2;
    if (at(x1, x2, mid) < x)
      lo = mid;
    else
      hi = mid;
  }
  return at(y1, y2, (lo + hi) / 2);
}

}  // namespace

double ease(double t) { return bezier(0.25, 0.1, 0.25, 1, t); }
double ease_in_out(double t) { return bezier(0.42, 0, 0.58, 1, t); }

double pulse_opacity(std::int64_t ms) {
  const double phase = static_cast<double>(ms % 2000) / 2000.0;
  // Each half of the period runs from 0 to 1: 500 ms gives 0.5 and an opacity of 0.65 going down,
  // 1500 ms the same coming back.
  const double half = phase < 0.5 ? phase * 2 : (phase - 0.5) * 2;
  const double dim = 0.7 * ease_in_out(half);
  return phase < 0.5 ? 1 - dim : 0.3 + dim;
}

}  // namespace tavro::platform::hud
