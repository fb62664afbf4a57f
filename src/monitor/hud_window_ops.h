#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/desktop.h"

namespace tavro::monitor {

// The HUD window as created at start-up.
inline constexpr const char* HUD_TITLE = "Tavro Monitor";
inline constexpr int HUD_W = 400;
inline constexpr int HUD_H = 530;
inline constexpr int HUD_MARGIN = 16;  // from the top and right edges of the screen

// What the HUD needs of its window. Any operation may be called from any thread; the
// implementation takes it to the toolkit thread. Operations report no failure: the HUD treats
// every one of them as best effort.
class HudWindowOps {
 public:
  virtual ~HudWindowOps() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Absent when the window cannot be found (for instance while it is being destroyed).
  virtual std::optional<bool> visible() const = 0;
  virtual void set_keep_above() = 0;
  virtual void move(int x, int y) = 0;
  // Work area of the primary screen; empty (zero size) when it cannot be read.
  virtual platform::ScreenArea screen_area() const = 0;
  // Lets the window manager move the window with the pointer, as if its title bar were grabbed.
  virtual void begin_drag() = 0;
  // Adds a rule run when the window is asked to close; a rule returning false refuses the close.
  virtual void add_closing_handler(std::function<bool()> handler) = 0;
  // Runs fn once after the delay, without holding up the caller.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
};

}  // namespace tavro::monitor
