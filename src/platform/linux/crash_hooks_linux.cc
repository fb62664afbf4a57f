#include "platform/crash_hooks.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "base/error_log.h"
#include "base/thread.h"
#include "platform/linux/throw_trace.h"

namespace tavro::platform {

namespace {

constexpr int kMaxFrames = 48;
// Room for the handler's report (backtrace, symbol names, the log line) once the thread's own
// stack is used up. Mapped lazily, so an idle thread costs address space only.
constexpr size_t kAltStackBytes = 256 * 1024;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The alternate signal stack of one thread, released when the thread ends.
class AltStack {
 public:
  AltStack() {
    void* p = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    stack_t st{};
    st.ss_sp = p;
    st.ss_size = kAltStackBytes;
    if (sigaltstack(&st, nullptr) != 0) {
      munmap(p, kAltStackBytes);
      return;
    }
    memory_ = p;
  }
  ~AltStack() {
    if (!memory_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory_, kAltStackBytes);
  }
  AltStack(const AltStack&) = delete;
  AltStack& operator=(const AltStack&) = delete;

 private:
  void* memory_ = nullptr;
};

void give_thread_an_alt_stack() { thread_local AltStack stack; }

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
  signal(sig, SIG_DFL);  // SA_RESETHAND did so already; kept for a handler installed another way
  raise(sig);
}

}  // namespace

void install_crash_hooks() {
  set_throw_stack_provider(&last_throw_stack);
  std::set_terminate(&on_terminate);
  // The handlers run on the thread's alternate stack, so a thread that overflowed its own stack
  // is reported like any other crash. Threads of ours get one as they start.
  give_thread_an_alt_stack();
  set_thread_start_hook(&give_thread_an_alt_stack);
  for (int sig : kFatalSignals) {
    struct sigaction action{};
    action.sa_handler = &on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &action, nullptr);
  }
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

