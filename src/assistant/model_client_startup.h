#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "assistant/model_client.h"

namespace tavro::assistant {

inline constexpr std::chrono::milliseconds FIRST_PROBE_DELAY{3'000};
inline constexpr std::chrono::milliseconds WARM_UP_DELAY{8'000};

// Work of other subsystems that the warm-up runs before it loads the model, so that their caches
// are filled before the first question. Each may be empty; a failure is logged and skipped. The
// token is stopped at quit.
struct WarmUpHooks {
  std::function<void(std::stop_token)> preload_hardware{};    // the hardware-information query, cached
  std::function<void(std::stop_token)> preload_game_specs{};  // the game advisor's machine specs
};

struct StartupDelays {
  std::chrono::milliseconds first_probe = FIRST_PROBE_DELAY;
  std::chrono::milliseconds warm_up = WARM_UP_DELAY;
};

// The model client's start-up work once the main window is attached: the first status probe and
// the warm-up (hooks, then a throw-away "ok" request that loads the model into the server's
// memory). Each runs on a thread of its own. Destruction stops both at once, waits included,
// and joins them.
class ModelStartup {
 public:
  ModelStartup(ModelClient& client, WarmUpHooks hooks = {}, StartupDelays delays = {});
  ~ModelStartup();
  ModelStartup(const ModelStartup&) = delete;
  ModelStartup& operator=(const ModelStartup&) = delete;

  // Starts both threads; later calls do nothing.
  void start_after_window();
  // Asks both threads to end; the destructor joins them.
  void stop();

 private:
  void check_ollama_status(std::stop_token stop);
  void preload_hw_cache(std::stop_token stop);
  // False when stopped before the delay ran out.
  bool wait(const std::stop_token& stop, std::chrono::milliseconds delay);

  ModelClient& client_;
  const WarmUpHooks hooks_;
  const StartupDelays delays_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool started_ = false;
  std::jthread probe_thread_;
  std::jthread warm_up_thread_;
};

}  // namespace tavro::assistant
