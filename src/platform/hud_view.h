#pragma once

#include <functional>
#include <string>

#include "platform/hud_scene.h"

namespace tavro::platform {

// The HUD's own window, drawn natively: it shows the scene it is given, moves the ring and the
// bars to new values, pulses the status dot while polling and ticks its clock while it is on
// screen. Only what changed is repainted, and no timer runs while nothing moves. Every operation
// must run on the toolkit thread.
class HudView {
 public:
  virtual ~HudView() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  virtual void set_keep_above(bool above) = 0;
  virtual void move(int x, int y) = 0;
  // Lets the window manager move the window with the pointer (pressing in the header does it too).
  virtual void begin_drag() = 0;
  virtual void show_scene(const HudScene& scene) = 0;
  // The status dot pulses only while the figures are polled.
  virtual void set_polling(bool polling) = 0;

  // Test hooks. The areas repainted since the last call, as JSON text {"draws": n, "rects":
  // [[x, y, w, h], …]}, and the texts drawn last, by the names of the HUD's table of cases.
  virtual std::string repaints_for_testing() = 0;
  virtual std::string drawn_for_testing() const = 0;

  std::function<void()> on_shown;
  std::function<void()> on_hidden;
  std::function<bool()> on_closing;  // true lets the close proceed; false refuses it
};

}  // namespace tavro::platform
