#pragma once

#include <atomic>

#include "monitor/hud_window_ops.h"

namespace tavro::monitor {

// Showing, hiding and placing the HUD window. Every operation does nothing until the window is
// known, and swallows the window's failures: the HUD is an extra that must never break its caller.
class HudSystem {
 public:
  // Remembers the window, and makes closing it only hide it.
  void start_hud_system(HudWindowOps& window);
  // Shows the window, and 0.25 s later keeps it above other windows again, since showing it can
  // let the window manager put it back among the others.
  void open_hud();
  void close_hud();
  // Hides a visible HUD; shows one that is hidden or cannot be found.
  void toggle_hud();

 private:
  std::atomic<HudWindowOps*> window_{nullptr};
};

inline constexpr std::chrono::milliseconds HUD_RAISE_DELAY{250};

// Keeps the window above other windows; for the window's shown event as well as for open_hud.
void _set_topmost(HudWindowOps& window);
// Places the window at the top-right corner of the screen; nothing when the screen cannot be read.
void _position_top_right(HudWindowOps& window, int width = HUD_W, int height = HUD_H, int margin = HUD_MARGIN);

}  // namespace tavro::monitor
