#include "platform/linux/throw_trace.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>

namespace tavro::platform {

namespace {
constexpr int kMaxFrames = 48;
thread_local void* t_frames[kMaxFrames];
thread_local int t_frame_count = 0;
}  // namespace

std::string symbolize(void* const* frames, int count, int skip) {
  std::string out;
  char** names = backtrace_symbols(frames, count);
  if (!names) return out;
  for (int i = skip; i < count; ++i) {
    out += "  ";
    out += names[i];
    out += '\n';
  }
  std::free(names);
  return out;
}

std::string last_throw_stack() { return symbolize(t_frames, t_frame_count, 1); }

void record_throw_stack() { t_frame_count = backtrace(t_frames, kMaxFrames); }

}  // namespace tavro::platform

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Records the stack at every throw before handing over to the C++ runtime, so that a failure
// caught far from where it happened can still say where that was. (The sanitizers intercept this
// function themselves, so sanitizer builds go without.) Weak, so that a program linked with the
// run-time's archive keeps the run-time's own: such a program installs no crash hooks.
extern "C" [[noreturn]] __attribute__((weak)) void __cxa_throw(void* object, void* type, void (*destructor)(void*)) {
  using Real = void (*)(void*, void*, void (*)(void*));
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "__cxa_throw"));
  tavro::platform::record_throw_stack();
  real(object, type, destructor);
  std::abort();  // not reached: the runtime's __cxa_throw does not return
}
#endif
