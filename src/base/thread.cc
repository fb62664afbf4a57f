#include "base/thread.h"

#include "base/error_log.h"

namespace tavro {

void run_guarded(const std::string& name, const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    log_error("Unhandled in " + name + ": " + describe_current_exception());
  }
}

std::thread start_thread(std::string name, std::function<void()> body) {
  return std::thread([name = std::move(name), body = std::move(body)] { run_guarded(name, body); });
}

}  // namespace tavro
