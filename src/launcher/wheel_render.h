#pragma once

#include "launcher/raster.h"

namespace tavro::launcher {

// One 200 × 200 frame of the wheel for animation progress t (clamped into [0, 1]) and the
// hovered tile (-1 for none), in premultiplied ARGB32: in memory the bytes of each pixel are
// blue, green, red, alpha. Drawn at twice the size and reduced with a Lanczos filter.
Image render_wheel(double t, int hover);

}  // namespace tavro::launcher
