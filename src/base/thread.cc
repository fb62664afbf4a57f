/*
 * Wraps each thread body so that an exception is logged instead of ending the process. The start
 * hook sits in an atomic, since new threads read it while starting.
 */
#include "base/thread.h"

#include "base/error_log.h"

#include <atomic>

namespace tavro {

namespace {
std::atomic<ThreadStartHook> g_thread_start_hook{nullptr};
}  // namespace

void set_thread_start_hook(ThreadStartHook hook) { g_thread_start_hook.store(hook); }

void run_guarded(const std::string& name, const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    log_error("Unhandled in " + name + ": " + describe_current_exception());
  }
}

std::thread start_thread(std::string name, std::function<void()> body) {
  return std::thread([name = std::move(name), body = std::move(body)] {
    // The hook runs outside run_guarded, so it must not throw.
    if (const ThreadStartHook hook = g_thread_start_hook.load()) hook();
    run_guarded(name, body);
  });
}

}  // namespace tavro
