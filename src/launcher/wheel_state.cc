/*
 * Turns pointer and timer events into state changes plus a list of effects for the window to carry
 * out. A press on the centre only opens a possible drag; motion marks it as moved, and release
 * then either saves the position or toggles the wheel. Toggling and collapsing flip expanded_
 * alone, and anim_tick walks progress_ toward it, so a reversal halfway continues from the current
 * position.
 */
#include "launcher/wheel_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "launcher/segments.h"

namespace tavro::launcher {

namespace {

constexpr double HIT_RADIUS = TILE_HOVER + 4;
constexpr double CENTRE = WHEEL_SIZE / 2.0;

}  // namespace

Hit hit_test(double x, double y, bool expanded, double progress) {
  if (std::hypot(x - CENTRE, y - CENTRE) <= CENTER_R) return {HitKind::kCentre, -1};
  if (expanded && progress > 0.3) {
    const double ring = TILE_R * progress;
    // While the ring is small the hit circles overlap and the lowest index wins. Fully open, tile
    // centres are 64 apart and two radii of 27 make 54, so they are separate.
    for (int i = 0; i < static_cast<int>(SEGMENTS.size()); ++i) {
      const double angle = SEGMENTS[i].angle * std::numbers::pi / 180;
      const double tx = CENTRE + ring * std::cos(angle);
      const double ty = CENTRE + ring * std::sin(angle);
      if (std::hypot(x - tx, y - ty) <= HIT_RADIUS) return {HitKind::kTile, i};
    }
  }
  return {};
}

Effects WheelState::toggle() {
  Effects e;
  expanded_ = !expanded_;
  if (expanded_) e.stop_collapse = true;
  e.start_anim = true;
  return e;
}

Effects WheelState::collapse() {
  Effects e;
  if (!expanded_) return e;
  expanded_ = false;
  e.start_anim = true;
  return e;
}

Effects WheelState::press(int x, int y) {
  const Hit hit = hit_test(x, y, expanded_, progress_);
  if (hit.kind == HitKind::kCentre) {
    Effects e;
    dragging_ = true;
    moved_ = false;
    origin_x_ = x;
    origin_y_ = y;
    return e;
  }
  if (hit.kind == HitKind::kTile) {
    // Running a segment folds the wheel first.
    Effects e = collapse();
    e.run_segment = hit.tile;
    return e;
  }
  return collapse();
}

Effects WheelState::double_press() {
  dragging_ = false;
  moved_ = false;
  return {};
}

Effects WheelState::motion(int x, int y, bool left_down) {
  Effects e;
  if (dragging_ && left_down) {
    const int dx = x - origin_x_;
    const int dy = y - origin_y_;
    // An offset of 2 still counts as a click, 3 as a drag. moved_ stays set even if the pointer
    // comes back, so the release will not toggle.
    if (std::abs(dx) > 2 || std::abs(dy) > 2) {
      moved_ = true;
      e.drag = std::pair{dx, dy};
    }
    return e;
  }
  const Hit hit = hit_test(x, y, expanded_, progress_);
  const int next = hit.kind == HitKind::kTile ? hit.tile : -1;
  if (next != hover_) {
    hover_ = next;
    e.hand_cursor = hit.kind != HitKind::kNothing;
    e.present = true;
  }
  // Each motion asks for the timer again, so the wheel folds only after the pointer has rested.
  if (expanded_) e.start_collapse = true;
  e.track_leave = true;
  return e;
}

Effects WheelState::release() {
  Effects e;
  if (!dragging_) return e;
  dragging_ = false;
  if (moved_) {
    e.save_position = true;
    return e;
  }
  return toggle();
}

Effects WheelState::leave() {
  Effects e;
  if (hover_ != -1) {
    hover_ = -1;
    e.present = true;
  }
  if (expanded_) e.start_collapse = true;
  return e;
}

Effects WheelState::anim_tick() {
  Effects e;
  const double target = expanded_ ? 1.0 : 0.0;
  const double step = 1.0 / ANIM_STEPS;
  if (progress_ == target) {
    e.stop_anim = true;
    return e;
  }
  progress_ = std::clamp(progress_ + (target > progress_ ? step : -step), 0.0, 1.0);
  // Ten additions of 0.1 end just below 1.0, so a near miss is snapped to the target; this keeps
  // the equality test above reliable.
  if (std::abs(progress_ - target) < 0.01) {
    progress_ = target;
    e.stop_anim = true;
  }
  e.present = true;
  return e;
}

Effects WheelState::collapse_timer() {
  Effects e = collapse();
  e.stop_collapse = true;
  return e;
}

}  // namespace tavro::launcher
