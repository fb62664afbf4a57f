#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "launcher/wheel_state.h"
#include "platform/desktop.h"

namespace tavro::storage {
class Database;
}

namespace tavro::launcher {

// What the tiles do. open, scan and quit are required; chat and monitor may be absent, and
// then their tiles do nothing.
struct LauncherCallbacks {
  std::function<void()> open;
  std::function<void()> scan;
  std::function<void()> quit;
  std::function<void()> chat;
  std::function<void()> monitor;
  // Told of every press the window receives ("press X,Y") and of every saved place ("saved
  // position X,Y"), for tests.
  std::function<void(const std::string&)> note_for_testing;
};

// Where the window opens: the saved top-left (launcher_pos, {"x": .., "y": ..}), else near the
// bottom-right corner; always brought back onto the screen.
std::pair<int, int> launcher_position(const std::string& saved, const platform::ScreenArea& screen);

// The floating segment wheel. Its window, timers and callbacks live on the toolkit thread;
// start, stop, show, hide and the queries may be called from any thread.
class FloatingLauncher : public std::enable_shared_from_this<FloatingLauncher> {
 public:
  FloatingLauncher(platform::Desktop& desktop, storage::Database& db, LauncherCallbacks callbacks);
  ~FloatingLauncher();

  void start();
  void stop();
  void show();
  void hide();
  void move_to(int x, int y);

  bool alive() const { return alive_.load(); }
  bool has_window() const { return has_window_.load(); }
  bool window_visible() const { return visible_.load(); }
  // Why the window could not be made (a Wayland session, no display); empty otherwise.
  std::string failure() const;

  // For tests: the state, read on the toolkit thread.
  const WheelState& state_for_testing() const { return state_; }

 private:
  void create_window();  // toolkit thread
  void destroy_window();
  void apply(const Effects& effects);
  void present(std::optional<std::pair<int, int>> move_to = std::nullopt);
  void start_anim();
  void start_collapse();
  void run_segment(int index);

  platform::Desktop& desktop_;
  storage::Database& db_;
  LauncherCallbacks callbacks_;
  std::atomic<bool> alive_{false};
  std::atomic<bool> has_window_{false};
  std::atomic<bool> visible_{false};
  std::atomic<bool> started_{false};
  mutable std::mutex failure_mutex_;
  std::string failure_;
  // Toolkit thread only.
  std::unique_ptr<platform::LauncherSurface> surface_;
  WheelState state_;
  bool anim_running_ = false;
  unsigned anim_generation_ = 0;
  unsigned collapse_generation_ = 0;
};

// The current launcher and the launcher_enabled setting. start_launcher is serialised, so two
// concurrent starts make one launcher.
class LauncherModule {
 public:
  explicit LauncherModule(storage::Database& db) : db_(db) {}

  // The desktop whose windows the launcher uses, and how to bring the main window back
  // (for launchers started from the page); none in browser mode.
  void attach(platform::Desktop* desktop, std::function<void()> show_main);
  std::function<void()> show_main() const;
  bool attached() const;

  std::shared_ptr<FloatingLauncher> start_launcher(LauncherCallbacks callbacks);
  std::shared_ptr<FloatingLauncher> get_launcher() const;
  bool is_enabled() const;
  void set_enabled(bool enabled);

 private:
  storage::Database& db_;
  mutable std::mutex mutex_;
  platform::Desktop* desktop_ = nullptr;
  std::function<void()> show_main_;
  std::shared_ptr<FloatingLauncher> current_;
};

}  // namespace tavro::launcher
