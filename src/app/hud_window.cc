/*
 * Posts window calls to the desktop's thread while the visible flag changes at once, ahead of the
 * window, and lets the closing rules decide whether a close may proceed.
 */
#include "app/hud_window.h"

namespace tavro::app {

void HudWindow::show() {
  visible_.store(true);
  desktop_.post([&w = window_] { w.show(); });
}

void HudWindow::hide() {
  visible_.store(false);
  desktop_.post([&w = window_] { w.hide(); });
}

void HudWindow::set_keep_above() {
  desktop_.post([&w = window_] { w.set_keep_above(true); });
}

void HudWindow::move(int x, int y) {
  desktop_.post([&w = window_, x, y] { w.move(x, y); });
}

void HudWindow::begin_drag() {
  desktop_.post([&w = window_] { w.begin_drag(); });
}

void HudWindow::after(std::chrono::milliseconds delay, std::function<void()> fn) {
  desktop_.post(std::move(fn), static_cast<unsigned>(delay.count()));
}

bool HudWindow::closing_allowed() {
  bool allow = true;
  // rule() stands first, so a rule still runs after another has refused.
  for (const auto& rule : closing_) allow = rule() && allow;
  return allow;
}

}  // namespace tavro::app
