#pragma once

#include "platform/desktop.h"

namespace tavro::monitor {

struct HudPoint {
  int x = 0;
  int y = 0;
};

// Top-left corner that puts a width x height window `margin` pixels from the top and right
// edges of the screen area.
HudPoint hud_position(const platform::ScreenArea& screen, int width, int height, int margin);

}  // namespace tavro::monitor
