#pragma once

#include <functional>

#include "platform/environment.h"

namespace tavro::app {

// Test-only hooks, active only when TAVRO_TEST_HOOKS is "1".

// With TAVRO_TEST_SCAN_HOLD naming a file, a scan waits at each progress step while that file
// exists (at most a minute), so that a browser test sees the progress of a scan that would end
// before the page's first poll. Empty when not asked for.
std::function<void()> scan_hold_for_testing(const platform::Environment& env);

}  // namespace tavro::app
