#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavro::platform::hud {

// CSS timing curves, for the moves of the native HUD (the same curves as the HUD page's).
double ease(double t);         // cubic-bezier(0.25, 0.1, 0.25, 1)
double ease_in_out(double t);  // cubic-bezier(0.42, 0, 0.58, 1)

// The status dot's opacity `ms` into its pulse: 1 → 0.3 → 1 over 2 s, eased each way.
double pulse_opacity(std::int64_t ms);

// A value moving to its target over a fixed time. A change too small to be seen (under half a
// pixel of what it draws) lands at once, so that it costs no frames, and a move needs no more
// frames than the pixels it crosses: a bar moving 3 px takes 3 frames, one moving 40 px as many
// as `fastest_ms` allows.
class Tween {
 public:
  Tween(int ms, double px_per_unit, int fastest_ms = 50) : ms_(ms), px_(px_per_unit), fastest_ms_(fastest_ms) {}

  // Moves from what is shown now; `animate` false shows the target at once.
  void go(double target, std::int64_t now_us, bool animate) {
    if (target == target_ && moving_) return;
    if (!animate || std::abs(target - shown_) * px_ < 0.5) {
      shown_ = target_ = target;
      moving_ = false;
      return;
    }
    from_ = shown_;
    target_ = target;
    start_us_ = now_us;
    moving_ = true;
    const double px = std::abs(target - shown_) * px_;
    const double frames = std::max(1.0, std::min(std::ceil(px), static_cast<double>(ms_) / fastest_ms_));
    frame_ms_ = static_cast<int>(ms_ / frames);
  }
  // The time between frames this move needs while it runs.
  int frame_ms() const { return frame_ms_; }
  // Steps to `now`; false once the move has ended.
  bool step(std::int64_t now_us) {
    if (!moving_) return false;
    const double t = static_cast<double>(now_us - start_us_) / (ms_ * 1000.0);
    if (t >= 1) {
      shown_ = target_;
      moving_ = false;
      return false;
    }
    shown_ = from_ + (target_ - from_) * ease(t);
    return true;
  }
  void finish() {
    shown_ = target_;
    moving_ = false;
  }
  void reset(double value) {
    shown_ = target_ = value;
    moving_ = false;
  }
  double shown() const { return shown_; }
  bool moving() const { return moving_; }
  // Steps to `now` and says whether the screen should follow: once the move has gone half a
  // pixel past `painted`, or has ended away from it. A slow move under a faster frame timer
  // repaints only when it shows.
  bool step_shows(std::int64_t now_us, double painted) {
    const bool running = step(now_us);
    if (shown_ == painted) return false;
    return !running || std::abs(shown_ - painted) * px_ >= 0.5;
  }

 private:
  int ms_;
  double px_;
  double shown_ = 0.0;
  double from_ = 0.0;
  double target_ = 0.0;
  int fastest_ms_;
  int frame_ms_ = 0;
  std::int64_t start_us_ = 0;
  bool moving_ = false;
};

}  // namespace tavro::platform::hud
