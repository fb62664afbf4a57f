#include "monitor/hud_placement.h"

namespace tavro::monitor {

HudPoint hud_position(const platform::ScreenArea& screen, int width, int /*height*/, int margin) {
  // The height does not move a window anchored at the top; it is part of the call so that the
  // caller states the whole size it places.
  return HudPoint{screen.x + screen.width - width - margin, screen.y + margin};
}

}  // namespace tavro::monitor
