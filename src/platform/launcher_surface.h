#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavro::platform {

// A small frameless window that floats above the others without a taskbar button and shows
// one premultiplied ARGB32 frame with per-pixel alpha. Pointer events reach it only on pixels
// whose alpha is not zero; elsewhere they go to the window below. Every operation and event
// runs on the toolkit thread.
class LauncherSurface {
 public:
  struct Events {
    std::function<void(int x, int y)> press;                  // left button, client point
    std::function<void()> double_press;                       // that press made a double click
    std::function<void(int x, int y, bool left_down)> motion;
    std::function<void()> release;                            // left button
    std::function<void()> right_release;
    std::function<void()> leave;
  };

  virtual ~LauncherSurface() = default;
  // Shows the frame (width x height pixels, rows packed) and takes its shape for input; with
  // a position, the window moves there in the same step.
  virtual void present(const std::vector<std::uint32_t>& pixels, int width, int height,
                       std::optional<std::pair<int, int>> move_to = std::nullopt) = 0;
  virtual std::pair<int, int> position() const = 0;  // top-left on the screen
  virtual void move(int x, int y) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  virtual void set_hand_cursor(bool hand) = 0;
};

}  // namespace tavro::platform
