/*
 * Runs the floating wheel window and keeps track of the current launcher. Calls from other threads
 * set atomic flags and post the window work to the toolkit thread, which alone touches the
 * surface, the wheel state and the counters. There, each input event or timer goes to WheelState,
 * which answers with Effects, and apply carries these out. Posted timers cannot be withdrawn, so
 * each carries a generation number and does nothing once the counter has moved on. LauncherModule
 * hands out one live launcher at a time and makes a new one after the old has stopped.
 */
#include "launcher/floating_launcher.h"

#include <algorithm>
#include <cmath>

#include "base/json.h"
#include "launcher/segments.h"
#include "launcher/wheel_render.h"
#include "storage/database.h"

namespace tavro::launcher {

std::pair<int, int> launcher_position(const std::string& saved, const platform::ScreenArea& screen) {
  int x = screen.x + screen.width - WHEEL_SIZE - 24;
  int y = screen.y + screen.height - WHEEL_SIZE - 80;
  // Parsing without exceptions turns empty or broken text into a discarded value, so the corner
  // position computed above stays.
  const Json pos = Json::parse(saved, nullptr, false);
  if (!pos.is_discarded() && pos.is_object() && pos.contains("x") && pos.contains("y") && pos["x"].is_number() &&
      pos["y"].is_number() && std::isfinite(pos["x"].get<double>()) && std::isfinite(pos["y"].get<double>())) {
    // The clamp is done on the double because converting one outside int's range is undefined.
    x = static_cast<int>(std::clamp(pos["x"].get<double>(), -1e9, 1e9));
    y = static_cast<int>(std::clamp(pos["y"].get<double>(), -1e9, 1e9));
  }
  // On a screen smaller than the wheel the upper bound would fall below the lower, which
  // std::clamp does not allow; std::max then pins the wheel to the left or top edge.
  x = std::clamp(x, screen.x, std::max(screen.x, screen.x + screen.width - WHEEL_SIZE));
  y = std::clamp(y, screen.y, std::max(screen.y, screen.y + screen.height - WHEEL_SIZE));
  return {x, y};
}

FloatingLauncher::FloatingLauncher(platform::Desktop& desktop, storage::Database& db, LauncherCallbacks callbacks)
    : desktop_(desktop), db_(db), callbacks_(std::move(callbacks)) {}

FloatingLauncher::~FloatingLauncher() = default;

void FloatingLauncher::start() {
  // exchange returns the old value, so of several concurrent calls just one goes on. alive() is
  // true from here, before the window exists.
  if (alive_.exchange(true)) return;
  // A stopped launcher is never started again.
  if (started_.exchange(true)) {
    alive_.store(false);
    return;
  }
  desktop_.post([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->create_window();
  });
}

void FloatingLauncher::stop() {
  // Cleared before posting, so a create_window still waiting in the queue sees it and makes no
  // window.
  alive_.store(false);
  // The strong reference keeps the launcher alive until its surface has been released on the
  // toolkit thread, even if the caller drops the last pointer. It requires the launcher to be
  // owned by a shared_ptr.
  desktop_.post([self = shared_from_this()] { self->destroy_window(); });
}

// The state asked for holds at once, as the window's would after a synchronous show or hide,
// so a toggle right after another sees it.
void FloatingLauncher::show() {
  // Without a window the flag is left alone; create_window sets it when the surface exists.
  if (has_window_.load()) visible_.store(true);
  desktop_.post([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || !self->surface_) return;
    self->surface_->show();
    self->visible_.store(true);
  });
}

void FloatingLauncher::hide() {
  if (has_window_.load()) visible_.store(false);
  desktop_.post([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || !self->surface_) return;
    self->surface_->hide();
    self->visible_.store(false);
  });
}

void FloatingLauncher::move_to(int x, int y) {
  desktop_.post([weak = weak_from_this(), x, y] {
    if (auto self = weak.lock(); self && self->surface_) self->surface_->move(x, y);
  });
}

void FloatingLauncher::create_window() {
  if (!alive_.load() || surface_) return;
  const auto saved = db_.get_setting("launcher_pos");
  const auto [x, y] = launcher_position(saved ? *saved : std::string(), desktop_.screen_area());
  platform::LauncherSurface::Events events;
  std::weak_ptr<FloatingLauncher> weak = weak_from_this();
  // Wraps a WheelState handler so that its Effects go to apply. The events end up in the surface
  // this launcher owns, so a strong pointer here would form a cycle and neither would be freed.
  const auto on = [weak](auto handle) {
    return [weak, handle](auto... args) {
      if (auto self = weak.lock(); self && self->surface_) self->apply(handle(self->state_, args...));
    };
  };
  events.press = [weak, on_press = on([](WheelState& s, int px, int py) { return s.press(px, py); })](int px, int py) {
    if (auto self = weak.lock(); self && self->callbacks_.note_for_testing)
      self->callbacks_.note_for_testing("press " + std::to_string(px) + "," + std::to_string(py));
    on_press(px, py);
  };
  events.double_press = on([](WheelState& s) { return s.double_press(); });
  events.motion = on([](WheelState& s, int px, int py, bool down) { return s.motion(px, py, down); });
  events.release = on([](WheelState& s) { return s.release(); });
  events.right_release = on([](WheelState& s) { return s.right_release(); });
  events.leave = on([](WheelState& s) { return s.leave(); });
  auto surface = desktop_.create_launcher_surface("Tavro Launcher", x, y, WHEEL_SIZE, std::move(events));
  if (!surface) {
    {
      // failure() may be called from another thread while this runs, hence the lock.
      std::lock_guard lock(failure_mutex_);
      failure_ = surface.error().message;
    }
    // Marks the attempt as over, so LauncherModule::start_launcher builds a new launcher next time
    // instead of returning this one.
    alive_.store(false);
    return;
  }
  surface_ = std::move(*surface);
  has_window_.store(true);
  visible_.store(true);
  present();
}

std::string FloatingLauncher::failure() const {
  std::lock_guard lock(failure_mutex_);
  return failure_;
}

void FloatingLauncher::destroy_window() {
  anim_running_ = false;
  // Moving both counters on makes ticks and collapse timers already queued return without acting.
  ++anim_generation_;
  ++collapse_generation_;
  surface_.reset();
  has_window_.store(false);
  visible_.store(false);
}

void FloatingLauncher::present(std::optional<std::pair<int, int>> move_to) {
  if (!surface_) return;
  const Image frame = render_wheel(state_.progress(), state_.hover());
  surface_->present(frame.pixels, frame.width, frame.height, move_to);
}

void FloatingLauncher::apply(const Effects& e) {
  // The order matters below. The position is saved after the drag has moved the window, and a stop
  // comes before a start so that both together restart the timer. The segment runs last because it
  // may hide the window or stop the launcher.
  if (e.present) present();
  if (e.drag) {
    // The drag is an offset from the present corner: a window at (100, 200) dragged by (5, -3)
    // goes to (105, 197).
    const auto [left, top] = surface_->position();
    present(std::pair{left + e.drag->first, top + e.drag->second});
  }
  if (e.save_position) {
    const auto [left, top] = surface_->position();
    (void)db_.set_setting("launcher_pos", Json{{"x", left}, {"y", top}}.dump());
    if (callbacks_.note_for_testing)
      callbacks_.note_for_testing("saved position " + std::to_string(left) + "," + std::to_string(top));
  }
  if (e.stop_anim) {
    anim_running_ = false;
    ++anim_generation_;
  }
  if (e.start_anim) start_anim();
  if (e.stop_collapse) ++collapse_generation_;
  if (e.start_collapse) start_collapse();
  if (e.hand_cursor) surface_->set_hand_cursor(*e.hand_cursor);
  if (e.run_segment) run_segment(*e.run_segment);
}

// The animation timer runs only while the wheel moves: each tick posts the next one.
void FloatingLauncher::start_anim() {
  if (anim_running_) return;
  anim_running_ = true;
  const unsigned generation = ++anim_generation_;
  auto weak = weak_from_this();
  // The function refers to itself weakly and each posted task holds it strongly, so it is freed
  // once no further tick is posted.
  auto step = std::make_shared<std::function<void()>>();
  *step = [weak, generation, step_ref = std::weak_ptr<std::function<void()>>(step)] {
    auto self = weak.lock();
    if (!self || !self->surface_ || !self->anim_running_ || self->anim_generation_ != generation) return;
    self->apply(self->state_.anim_tick());
    // Checked again because the tick's own effects may have stopped or restarted the animation;
    // posting regardless would leave two chains of ticks running.
    if (self->anim_running_ && self->anim_generation_ == generation)
      if (auto next = step_ref.lock()) self->desktop_.post([next] { (*next)(); }, ANIM_PERIOD_MS);
  };
  desktop_.post([step] { (*step)(); }, ANIM_PERIOD_MS);
}

void FloatingLauncher::start_collapse() {
  // A new request replaces a waiting one. If timer 4 is pending and this makes the counter 5,
  // timer 4 finds the mismatch and returns.
  const unsigned generation = ++collapse_generation_;
  desktop_.post(
      [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self || !self->surface_ || self->collapse_generation_ != generation) return;
        self->apply(self->state_.collapse_timer());
      },
      COLLAPSE_DELAY);
}

void FloatingLauncher::run_segment(int index) {
  if (index < 0 || index >= static_cast<int>(SEGMENTS.size())) return;
  const std::string_view id = SEGMENTS[index].id;
  const auto call = [](const std::function<void()>& f) {
    // Calling an empty std::function throws, so absent callbacks are passed over.
    if (f) f();
  };
  if (id == "open") call(callbacks_.open);
  else if (id == "chat") call(callbacks_.chat);
  else if (id == "scan") call(callbacks_.scan);
  else if (id == "mon") call(callbacks_.monitor);
  else if (id == "hide") {
    // Already on the toolkit thread, so the surface is hidden directly. The launcher stays alive
    // and show() can bring it back.
    surface_->hide();
    visible_.store(false);
  } else if (id == "exit") {
    // stop() only posts the destruction, so the surface is not released under the apply call still
    // running.
    stop();
    call(callbacks_.quit);
  }
}

void LauncherModule::attach(platform::Desktop* desktop, std::function<void()> show_main) {
  std::lock_guard lock(mutex_);
  desktop_ = desktop;
  show_main_ = std::move(show_main);
}

bool LauncherModule::attached() const {
  std::lock_guard lock(mutex_);
  return desktop_ != nullptr;
}

std::function<void()> LauncherModule::show_main() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can run it without holding the lock.
  return show_main_;
}

std::shared_ptr<FloatingLauncher> LauncherModule::start_launcher(LauncherCallbacks callbacks) {
  if (!is_enabled()) return nullptr;
  std::lock_guard lock(mutex_);
  // A live launcher is returned as it is and the callbacks passed in are dropped. One that stopped
  // or failed is replaced, since it cannot be started twice.
  if (current_ && current_->alive()) return current_;
  if (!desktop_) return nullptr;
  current_ = std::make_shared<FloatingLauncher>(*desktop_, db_, std::move(callbacks));
  current_->start();
  return current_;
}

std::shared_ptr<FloatingLauncher> LauncherModule::get_launcher() const {
  std::lock_guard lock(mutex_);
  return current_;
}

bool LauncherModule::is_enabled() const {
  const auto value = db_.get_setting("launcher_enabled");
  // Only a stored "0" disables the launcher; a failed read counts as enabled.
  return !value || *value != "0";
}

void LauncherModule::set_enabled(bool enabled) { (void)db_.set_setting("launcher_enabled", enabled ? "1" : "0"); }

}  // namespace tavro::launcher
