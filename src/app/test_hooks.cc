/*
 * Builds an optional wait from environment variables; otherwise the returned std::function is
 * empty, and calling it would throw.
 */
#include "app/test_hooks.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace tavro::app {

std::function<void()> scan_hold_for_testing(const platform::Environment& env) {
  if (env.get("TAVRO_TEST_HOOKS").value_or("") != "1") return {};
  const std::string hold = env.get("TAVRO_TEST_SCAN_HOLD").value_or("");
  if (hold.empty()) return {};
  return [path = std::filesystem::path(hold)] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::error_code ec;
    // With an error code, exists does not throw: a failed check gives false and ends the wait.
    while (std::filesystem::exists(path, ec) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
}

}  // namespace tavro::app
