#pragma once

#include <array>
#include <string_view>

namespace tavro::launcher {

// The wheel's tiles in index order (the order of hit testing and hover). Angles are screen
// degrees: 0 points right and positive turns clockwise, so -90 is straight up.
struct Segment {
  std::string_view id;
  int angle;
  int r, g, b;  // accent colour
  std::string_view icon;
  std::string_view label;
};

inline constexpr std::array<Segment, 6> SEGMENTS = {{
    {"open", -90, 0, 212, 170, "icon_open", "Open"},
    {"chat", -30, 60, 100, 220, "icon_chat", "Chat"},
    {"scan", 30, 251, 160, 36, "icon_scan", "Scan"},
    {"mon", 90, 0, 220, 100, "icon_mon", "HUD"},
    {"hide", 150, 80, 95, 115, "icon_hide", "Hide"},
    {"exit", 210, 220, 50, 50, "icon_exit", "Exit"},
}};

inline constexpr int WHEEL_SIZE = 200;
inline constexpr int CENTER_R = 30;
inline constexpr int TILE_R = 64;
inline constexpr int TILE_SIZE = 20;
inline constexpr int TILE_HOVER = 23;
inline constexpr int ANIM_STEPS = 10;
inline constexpr int TIMER_ANIM = 1;
inline constexpr int TIMER_COLLAPSE = 2;
inline constexpr int ANIM_PERIOD_MS = 16;
inline constexpr int COLLAPSE_DELAY = 3500;

}  // namespace tavro::launcher
