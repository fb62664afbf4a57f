#include "platform/crash_hooks.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "base/error_log.h"
#include "platform/linux/throw_trace.h"

namespace tavro::platform {

namespace {

constexpr int kMaxFrames = 48;

[[noreturn]] void on_terminate() {
  std::string report = "terminate called without an active exception";
  if (std::current_exception()) {
    try {
      std::rethrow_exception(std::current_exception());
    } catch (...) {
      report = describe_current_exception();
    }
  }
  log_error("Unhandled: " + report);
  std::_Exit(1);
}

void on_fatal_signal(int sig) {
  // Best effort: the process is already broken, so write what can be written and end.
  void* frames[kMaxFrames];
  const int n = backtrace(frames, kMaxFrames);
  log_error(std::string("Unhandled: fatal signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")\n" +
            symbolize(frames, n, 1));
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void install_crash_hooks() {
  set_throw_stack_provider(&last_throw_stack);
  std::set_terminate(&on_terminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, &on_fatal_signal);
}

namespace {
sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}
}  // namespace

void block_termination_signals() {
  const sigset_t set = termination_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_termination_request() {
  const sigset_t set = termination_signals();
  int sig = 0;
  sigwait(&set, &sig);
}

}  // namespace tavro::platform

