/*
 * Imitates a desktop without a display: windows and the launcher surface are plain state, and
 * posted work waits in a queue until the test drains it. The desktop hands ownership of each
 * window and surface to the caller and keeps raw pointers so a test can inspect them. Tray and
 * launcher creation fail until a test turns their host flags on. The mutex covers only the queue
 * and is released while a posted function runs.
 */
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/desktop.h"
#include "platform/launcher_surface.h"

namespace tavro::fakes {

// A window that records what was done to it and what was evaluated in its page.
class FakeWebWindow final : public platform::WebWindow {
 public:
  // The parameter hides the member and has been moved from by the time `shown` is set, hence
  // `this->spec`. `spec` must stay declared before `shown`, because members are initialised in
  // that order.
  explicit FakeWebWindow(platform::WindowSpec spec) : spec(std::move(spec)), shown(!this->spec.hidden) {}
  platform::WindowSpec spec;
  bool shown;
  bool ready = true;
  bool gone = false;
  bool keep_above = false;
  int x = -1, y = -1;
  std::vector<std::string> scripts;

  void show() override { set_shown(true); }
  void hide() override { shown = false; }
  void restore_and_raise() override {
    minimized = false;
    set_shown(true);
  }
  void minimize() override { minimized = true; }
  bool minimized = false;
  void request_close() override {
    // Without a handler the window closes at once; a handler that returns false keeps it open.
    if (!on_closing || on_closing()) destroy();
  }
  void destroy() override {
    gone = true;
    shown = false;
  }
  bool visible() const override { return shown && !gone; }
  bool destroyed() const override { return gone; }
  void set_keep_above(bool above) override { keep_above = above; }
  void begin_drag() override { ++drags; }
  int drags = 0;
  void move(int nx, int ny) override {
    x = nx;
    y = ny;
  }
  void eval(const std::string& script, std::function<void(bool)> done) override {
    // A script sent while the page is not ready is dropped, not kept for later, and `done` hears
    // false before eval returns.
    const bool ok = page_ready();
    if (ok) scripts.push_back(script);
    if (done) done(ok);
  }
  bool page_ready() const override { return ready && !gone; }
  void load_address(const std::string& uri) override {
    shown_address = uri;
    // Scripts are refused from here until reload_page() or until the test sets `ready` again.
    ready = false;
  }
  void reload_page() override {
    shown_address.clear();
    ready = true;
  }
  std::string shown_address;

 private:
  void set_shown(bool s) {
    const bool was = shown;
    // A destroyed window stays hidden whatever is asked. on_shown fires only on the change from
    // hidden to shown, so a second show() is silent.
    shown = s && !gone;
    if (shown && !was && on_shown) on_shown();
  }
};

// The launcher's floating window: records whether it shows.
class FakeLauncherSurface final : public platform::LauncherSurface {
 public:
  FakeLauncherSurface(int x, int y) : x(x), y(y) {}
  int x, y;
  bool shown = true;
  void present(const std::vector<std::uint32_t>&, int, int, std::optional<std::pair<int, int>> move_to) override {
    if (move_to) std::tie(x, y) = *move_to;
  }
  std::pair<int, int> position() const override { return {x, y}; }
  void move(int nx, int ny) override {
    x = nx;
    y = ny;
  }
  void show() override { shown = true; }
  void hide() override { shown = false; }
  bool visible() const override { return shown; }
  void set_hand_cursor(bool) override {}
};

// Runs posted work when the test says so, as the toolkit's loop would.
class FakeDesktop final : public platform::Desktop {
 public:
  std::vector<FakeWebWindow*> windows;
  bool tray_host = false;
  bool launcher_host = false;  // can make the launcher's floating window
  FakeLauncherSurface* launcher = nullptr;  // the one made last; left dangling once it is stopped
  platform::LauncherSurface::Events launcher_events;  // the pointer events of that one
  std::vector<platform::TrayItem> tray_items;
  bool running = true;

  Result<void> open_display() override { return {}; }
  std::unique_ptr<platform::WebWindow> create_window(const platform::WindowSpec& spec) override {
    auto w = std::make_unique<FakeWebWindow>(spec);
    // The caller owns the window, so this pointer may be used only while the caller keeps it.
    windows.push_back(w.get());
    return w;
  }
  Result<void> create_tray(const std::string&, const std::string&, const std::string&,
                           std::vector<platform::TrayItem> items) override {
    if (!tray_host) return fail("no tray host");
    tray_items = std::move(items);
    return {};
  }
  void remove_tray() override { tray_items.clear(); }
  Result<std::unique_ptr<platform::LauncherSurface>> create_launcher_surface(const std::string&, int x, int y, int,
                                                                             platform::LauncherSurface::Events events) override {
    if (!launcher_host) return fail("no floating windows");
    launcher_events = std::move(events);
    auto surface = std::make_unique<FakeLauncherSurface>(x, y);
    launcher = surface.get();
    return surface;
  }
  platform::ScreenArea screen_area() const override { return {0, 0, 1920, 1080}; }
  void post(std::function<void()> fn, unsigned delay_ms) override {
    std::lock_guard lock(mutex_);
    // The due time counts from the fake clock, not from real time. `seq_` numbers the posts so
    // that work due at the same moment keeps its order.
    queue_.push_back({std::move(fn), delay_ms, now_ms_ + delay_ms, seq_++});
  }
  void run() override {}
  void quit() override { running = false; }

  // Runs everything posted (and what that posts) in the order of a clock that jumps from one
  // due time to the next, delayed work included.
  void drain() {
    // The limit ends a drain whose work keeps posting more; what is left stays queued for the next
    // call.
    for (int step = 0; step < 1000; ++step) {
      Posted next;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        auto it = std::min_element(queue_.begin(), queue_.end(), [](const Posted& a, const Posted& b) {
          // Work posted as A after 100 ms, B after 0 and C after 100 runs as B, A, C. If B posts D
          // with 50 ms, D is due at 50 and runs before A.
          return a.due_ms != b.due_ms ? a.due_ms < b.due_ms : a.seq < b.seq;
        });
        next = std::move(*it);
        queue_.erase(it);
        now_ms_ = std::max(now_ms_, next.due_ms);
      }
      // Called outside the lock, since the function may call post(), which takes the same mutex.
      next.fn();
    }
  }
  std::vector<unsigned> pending_delays() {
    std::lock_guard lock(mutex_);
    std::vector<unsigned> d;
    // Gives the delays as they were posted, in posting order, not the time still left.
    for (auto& p : queue_) d.push_back(p.delay_ms);
    return d;
  }

 private:
  struct Posted {
    std::function<void()> fn;
    unsigned delay_ms = 0;
    unsigned long due_ms = 0;
    unsigned long seq = 0;
  };
  unsigned long now_ms_ = 0;
  unsigned long seq_ = 0;
  std::mutex mutex_;
  std::deque<Posted> queue_;
};

}  // namespace tavro::fakes
