#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/json.h"
#include "monitor/hud_view_model.h"
#include "platform/hud_scene.h"

namespace tavro::app {

// The native HUD's polling: while started (the window is on screen), one get_stats at once and
// then one a second on a thread of its own, each answer turned into the scene the view draws.
// While stopped the thread sleeps without waking, so a hidden HUD costs nothing.
class HudWindowPoll {
 public:
  using Stats = std::function<Json()>;
  // Gets every new scene on the poll thread; it takes the scene to the toolkit thread itself.
  using Show = std::function<void(const platform::HudScene&)>;

  HudWindowPoll(Stats stats, Show show, const std::string& drive_label);
  ~HudWindowPoll();
  HudWindowPoll(const HudWindowPoll&) = delete;
  HudWindowPoll& operator=(const HudWindowPoll&) = delete;

  void start();  // nothing when it polls already
  void stop();
  bool polling() const;
  // Polls begun since the start of the program.
  std::uint64_t polls() const;

 private:
  void run();

  Stats stats_;
  Show show_;
  monitor::HudViewModel model_;  // the poll thread's only
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool polling_ = false;
  bool quit_ = false;
  std::uint64_t generation_ = 0;  // one per start, so a stop and start at once begin afresh
  std::uint64_t polls_ = 0;
  std::thread thread_;
};

}  // namespace tavro::app
