/*
 * Stores the window's address in start_hud_system; the other HudSystem methods load it and return
 * while it is null. toggle_hud only chooses between close_hud and open_hud. The window is not
 * owned, so it must outlive the closing handler and the delayed callback, which keep the raw
 * pointer.
 */
#include "monitor/hud_system.h"

#include <optional>

#include "monitor/hud_placement.h"
#include "monitor/hud_quietly.h"

namespace tavro::monitor {

namespace {

// A failed lookup counts as a window that cannot be found.
std::optional<bool> visible_or_unknown(const HudWindowOps& window) {
  try {
    return window.visible();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

void HudSystem::start_hud_system(HudWindowOps& window) {
  window_.store(&window);
  HudWindowOps* ops = &window;
  quietly([ops] {
    ops->add_closing_handler([ops] {
      quietly([ops] { ops->hide(); });
      return false;
    });
  });
}

void HudSystem::open_hud() {
  HudWindowOps* ops = window_.load();
  if (!ops) return;
  quietly([ops] { ops->show(); });
  // Scheduled separately from show, so a throwing show still gets its raise; the callback runs
  // later, outside this quietly, and relies on the one in _set_topmost.
  quietly([ops] { ops->after(HUD_RAISE_DELAY, [ops] { _set_topmost(*ops); }); });
}

void HudSystem::close_hud() {
  HudWindowOps* ops = window_.load();
  if (!ops) return;
  quietly([ops] { ops->hide(); });
}

void HudSystem::toggle_hud() {
  HudWindowOps* ops = window_.load();
  if (!ops) return;
  if (visible_or_unknown(*ops).value_or(false)) {
    close_hud();
  } else {
    open_hud();
  }
}

void _set_topmost(HudWindowOps& window) {
  quietly([&] { window.set_keep_above(); });
}

void _position_top_right(HudWindowOps& window, int width, int height, int margin) {
  quietly([&] {
    const platform::ScreenArea screen = window.screen_area();
    if (screen.width <= 0 || screen.height <= 0) return;
    const HudPoint at = hud_position(screen, width, height, margin);
    window.move(at.x, at.y);
  });
}

}  // namespace tavro::monitor
