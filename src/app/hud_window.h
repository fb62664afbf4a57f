#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "monitor/hud_window_ops.h"
#include "platform/desktop.h"

namespace tavro::app {

// The HUD operations on the HUD's desktop window. Callable from any thread: window work is
// posted to the toolkit thread, and visibility is kept here so that it can be read anywhere.
class HudWindow final : public monitor::HudWindowOps {
 public:
  HudWindow(platform::Desktop& desktop, platform::WebWindow& window) : desktop_(desktop), window_(window) {}

  void show() override;
  void hide() override;
  std::optional<bool> visible() const override { return visible_.load(); }
  void set_keep_above() override;
  void move(int x, int y) override;
  platform::ScreenArea screen_area() const override { return desktop_.screen_area(); }  // toolkit thread
  void begin_drag() override;
  void add_closing_handler(std::function<bool()> handler) override { closing_.push_back(std::move(handler)); }
  void after(std::chrono::milliseconds delay, std::function<void()> fn) override;

  // The window was shown by other means (toolkit thread).
  void note_shown() { visible_.store(true); }
  // Runs every closing rule; the close proceeds only when all of them allow it.
  bool closing_allowed();

 private:
  platform::Desktop& desktop_;
  platform::WebWindow& window_;
  std::atomic<bool> visible_{false};
  std::vector<std::function<bool()>> closing_;
};

}  // namespace tavro::app
