/*
 * Runs two delayed background jobs against the model client: a status probe, and a warm-up that
 * ends in a chat request. Each job first sleeps in wait and then passes its stop token on to the
 * hooks and requests. One stop therefore reaches a sleeping job as well as a busy one.
 */
#include "assistant/model_client_startup.h"

#include "base/thread.h"

namespace tavro::assistant {

ModelStartup::ModelStartup(ModelClient& client, WarmUpHooks hooks, StartupDelays delays)
    : client_(client), hooks_(std::move(hooks)), delays_(delays) {}

ModelStartup::~ModelStartup() {
  stop();
  // The jthreads join as members are destroyed.
}

void ModelStartup::start_after_window() {
  std::lock_guard lock(mutex_);
  // Assigning over a running jthread would stop and join it, so a second call must leave here.
  if (started_) return;
  started_ = true;
  probe_thread_ = std::jthread(
      [this](std::stop_token stop) { run_guarded("model status probe", [&] { check_ollama_status(stop); }); });
  warm_up_thread_ =
      std::jthread([this](std::stop_token stop) { run_guarded("model warm-up", [&] { preload_hw_cache(stop); }); });
}

void ModelStartup::stop() {
  std::lock_guard lock(mutex_);
  probe_thread_.request_stop();
  warm_up_thread_.request_stop();
}

bool ModelStartup::wait(const std::stop_token& stop, std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // The predicate is constantly false, so a spurious wake-up goes back to sleep. Only the delay or
  // the stop token ends the wait, and the token needs no notify call.
  wake_.wait_for(lock, stop, delay, [] { return false; });
  return !stop.stop_requested();
}

void ModelStartup::check_ollama_status(std::stop_token stop) {
  if (!wait(stop, delays_.first_probe)) return;
  client_.probe_ollama(stop);
}

void ModelStartup::preload_hw_cache(std::stop_token stop) {
  if (!wait(stop, delays_.warm_up)) return;
  if (hooks_.preload_hardware) run_guarded("hardware preload", [&] { hooks_.preload_hardware(stop); });
  if (stop.stop_requested()) return;
  if (hooks_.preload_game_specs) run_guarded("game specs preload", [&] { hooks_.preload_game_specs(stop); });
  if (stop.stop_requested()) return;
  // The answer does not matter: the request only makes the server load the model now.
  client_.ollama_chat("ok", "warmup", "en", {}, stop);
}

}  // namespace tavro::assistant
