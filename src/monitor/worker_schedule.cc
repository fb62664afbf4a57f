/*
 * Turns the age of the last request into an idle flag, and that flag into a wait.
 */
#include "monitor/worker_schedule.h"

namespace tavro::monitor {

bool is_idle(std::optional<std::chrono::steady_clock::time_point> last_request, std::chrono::steady_clock::time_point now) {
  // A request exactly 15 seconds old still counts as active.
  return !last_request || now - *last_request > IDLE_TIMEOUT;
}

Seconds next_wait(bool idle, Seconds active_interval) { return idle ? IDLE_INTERVAL : active_interval; }

}  // namespace tavro::monitor
