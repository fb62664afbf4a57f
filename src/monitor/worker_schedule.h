#pragma once

#include <chrono>
#include <optional>

namespace tavro::monitor {

using Seconds = std::chrono::duration<double>;

inline constexpr Seconds DEFAULT_ACTIVE_INTERVAL{3.0};
inline constexpr Seconds IDLE_INTERVAL{30.0};
inline constexpr Seconds IDLE_TIMEOUT{15.0};

// Nobody is watching when no sample was asked for yet, or none for more than IDLE_TIMEOUT.
bool is_idle(std::optional<std::chrono::steady_clock::time_point> last_request, std::chrono::steady_clock::time_point now);

// How long the worker sleeps after a pass: long while idle, so an unwatched monitor costs nothing.
Seconds next_wait(bool idle, Seconds active_interval);

}  // namespace tavro::monitor
