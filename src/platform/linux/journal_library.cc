/*
 * Loads libsystemd at run time and fills a table with its journal functions. The first call to
 * journal_library() runs load(), which resolves the symbols one by one through take(); later calls
 * reuse that result, whether it succeeded or failed. Callers must check for null before using the
 * table.
 */
#include "platform/linux/journal_library.h"

#include <dlfcn.h>

#include <mutex>

namespace tavro::platform {

namespace {

// `functions` may be partly filled when `ok` is false, so it is handed out only when `ok` is true.
struct Loaded {
  JournalLibrary functions{};
  bool ok = false;
  std::string why;
};

// F is deduced from the slot, so each symbol is cast to its member's own signature. On failure the
// slot is left as it was.
template <typename F>
bool take(void* handle, const char* name, F& slot, std::string& why) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    why = std::string("libsystemd has no ") + name;
    return false;
  }
  slot = reinterpret_cast<F>(symbol);
  return true;
}

Loaded load() {
  Loaded l;
  // Never closed: the functions stay valid for every journal opened later.
  void* handle = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() may return null, which must not be appended to a string.
    const char* error = ::dlerror();
    l.why = std::string("libsystemd is not available: ") + (error ? error : "unknown error");
    return l;
  }
  JournalLibrary& f = l.functions;
  // The chain stops at the first symbol not found, so `why` names that one and the later slots
  // stay null.
  l.ok = take(handle, "sd_journal_open", f.open, l.why) && take(handle, "sd_journal_open_directory", f.open_directory, l.why) &&
         take(handle, "sd_journal_open_files", f.open_files, l.why) && take(handle, "sd_journal_close", f.close, l.why) &&
         take(handle, "sd_journal_set_data_threshold", f.set_data_threshold, l.why) &&
         take(handle, "sd_journal_add_match", f.add_match, l.why) &&
         take(handle, "sd_journal_flush_matches", f.flush_matches, l.why) &&
         take(handle, "sd_journal_seek_head", f.seek_head, l.why) && take(handle, "sd_journal_seek_tail", f.seek_tail, l.why) &&
         take(handle, "sd_journal_seek_realtime_usec", f.seek_realtime_usec, l.why) &&
         take(handle, "sd_journal_next", f.next, l.why) && take(handle, "sd_journal_previous", f.previous, l.why) &&
         take(handle, "sd_journal_get_realtime_usec", f.get_realtime_usec, l.why) &&
         take(handle, "sd_journal_get_data", f.get_data, l.why) &&
         take(handle, "sd_journal_query_unique", f.query_unique, l.why) &&
         take(handle, "sd_journal_enumerate_unique", f.enumerate_unique, l.why) &&
         take(handle, "sd_journal_has_runtime_files", f.has_runtime_files, l.why) &&
         take(handle, "sd_journal_has_persistent_files", f.has_persistent_files, l.why);
  return l;
}

}  // namespace

const JournalLibrary* journal_library(std::string* why) {
  static const Loaded loaded = load();  // thread-safe: the first caller loads, others wait
  if (!loaded.ok) {
    if (why) *why = loaded.why;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace tavro::platform
