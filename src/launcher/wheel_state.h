#pragma once

#include <optional>
#include <utility>

namespace tavro::launcher {

enum class HitKind { kNothing, kCentre, kTile };

struct Hit {
  HitKind kind = HitKind::kNothing;
  int tile = -1;
};

// What is under a client point of the 200 x 200 window. The centre disc wins over any tile;
// tiles can be hit only while the wheel is expanded and more than 0.3 open.
Hit hit_test(double x, double y, bool expanded, double progress);

// What the window must do after an event, in the order listed. (A press on the centre keeps
// the pointer's events coming to the window until the release: the toolkit's implicit grab.)
struct Effects {
  bool present = false;                      // a new frame from progress and hover
  std::optional<std::pair<int, int>> drag;   // present the frame with the window moved by (dx, dy)
  bool save_position = false;                // the drag moved the window: store its top-left
  bool start_anim = false;                   // timer 1, every 16 ms
  bool stop_anim = false;
  bool start_collapse = false;               // timer 2, after 3500 ms (restarted if pending)
  bool stop_collapse = false;
  std::optional<bool> hand_cursor;           // the pointer's shape changed
  bool track_leave = false;                  // ask for a leave notification
  std::optional<int> run_segment;            // a tile was chosen
};

// The launcher's animation and input state, without a window: the window feeds it events and
// carries out the effects. All of it runs on the window's thread.
class WheelState {
 public:
  bool expanded() const { return expanded_; }
  double progress() const { return progress_; }
  int hover() const { return hover_; }
  bool dragging() const { return dragging_; }

  Effects press(int x, int y);
  // The press just before made a double click. Such a press neither starts a drag nor runs a
  // tile: a drag it began is dropped, so its release does nothing.
  Effects double_press();
  Effects motion(int x, int y, bool left_down);
  Effects release();
  Effects right_release() { return toggle(); }
  Effects leave();
  Effects anim_tick();
  Effects collapse_timer();
  Effects toggle();
  Effects collapse();

 private:
  bool expanded_ = false;
  double progress_ = 0.0;
  bool dragging_ = false;
  int origin_x_ = 0, origin_y_ = 0;
  bool moved_ = false;
  int hover_ = -1;
};

}  // namespace tavro::launcher
