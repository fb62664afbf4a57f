#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "app/watches.h"
#include "diagnostics/snapshot.h"

namespace tavro::app {

// The facade's insights state that the watches and the Boost preview share.
struct InsightsState {
  // The watches wait on this one; it hands every wait to the real timer, or to a test's own.
  struct SwitchTimer final : WatchTimer {
    RealWatchTimer real;
    std::atomic<WatchTimer*> target{&real};
    bool sleep_for(std::chrono::seconds d, std::stop_token stop) override { return target.load()->sleep_for(d, stop); }
  } timer;
  std::unique_ptr<ScheduleWatch> schedule;
  std::unique_ptr<HealthWatch> health;
  // The keywords of programs a Boost never proposes; the protected-apps list, read from its
  // settings until that list has a module of its own.
  diagnostics::ProtectedKeywords protected_keywords;
  // The "temp_cleanup" job: deletes what the temp survey finds in the safe temporary folders.
  std::function<bool()> temp_cleanup;

  void stop() {
    if (schedule) schedule->stop();
    if (health) health->stop();
  }
};

}  // namespace tavro::app
