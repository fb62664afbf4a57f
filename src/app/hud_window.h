#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "monitor/hud_window_ops.h"
#include "platform/desktop.h"

namespace tavro::app {

// The HUD operations on the HUD's desktop window: the natively drawn HudView, or a WebWindow
// showing the HUD page. Callable from any thread: window work is posted to the toolkit thread,
// and visibility is kept here so that it can be read anywhere.
template <class Window>
class HudWindow final : public monitor::HudWindowOps {
 public:
  HudWindow(platform::Desktop& desktop, Window& window) : desktop_(desktop), window_(window) {}

  void show() override {
    visible_.store(true);
    desktop_.post([&w = window_] { w.show(); });
  }
  void hide() override {
    visible_.store(false);
    desktop_.post([&w = window_] { w.hide(); });
  }
  std::optional<bool> visible() const override { return visible_.load(); }
  void set_keep_above() override {
    desktop_.post([&w = window_] { w.set_keep_above(true); });
  }
  void move(int x, int y) override {
    desktop_.post([&w = window_, x, y] { w.move(x, y); });
  }
  platform::ScreenArea screen_area() const override { return desktop_.screen_area(); }  // toolkit thread
  void begin_drag() override {
    desktop_.post([&w = window_] { w.begin_drag(); });
  }
  void add_closing_handler(std::function<bool()> handler) override { closing_.push_back(std::move(handler)); }
  void after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    desktop_.post(std::move(fn), static_cast<unsigned>(delay.count()));
  }

  // The window was shown or hidden by other means (toolkit thread).
  void note_shown() { visible_.store(true); }
  void note_hidden() { visible_.store(false); }
  // Runs every closing rule; the close proceeds only when all of them allow it.
  bool closing_allowed() {
    bool allow = true;
    for (const auto& rule : closing_) allow = rule() && allow;
    return allow;
  }

 private:
  platform::Desktop& desktop_;
  Window& window_;
  std::atomic<bool> visible_{false};
  std::vector<std::function<bool()>> closing_;
};

}  // namespace tavro::app
