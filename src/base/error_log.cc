/*
 * Appends time-stamped records to one process-wide file and describes the exception being handled.
 * Both log functions go through write_record, which shares the open file with set_error_log_file
 * under a mutex. describe_current_exception writes nothing itself; it returns text, with a stack
 * added if a provider has been set and returns one.
 */
#include "base/error_log.h"

#include <cxxabi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "base/local_time.h"

namespace tavro {

namespace {
// Guards g_file and g_path, which change together; the stack provider is atomic and needs no lock.
std::mutex g_mutex;
std::FILE* g_file = nullptr;
std::filesystem::path g_path;
std::atomic<ThrowStackProvider> g_stack_provider{nullptr};

void write_record(std::string_view level, std::string_view logger, std::string_view message) {
  const std::string stamp = format_log_stamp(to_local_time(std::chrono::system_clock::now()));
  std::string line;
  line.reserve(stamp.size() + level.size() + logger.size() + message.size() + 8);
  line.append(stamp).append(" ").append(level).append(" ").append(logger).append(": ").append(message);
  line.push_back('\n');
  // The line is complete before the lock is taken, so threads wait only for the write, and records
  // from different threads do not mix.
  std::lock_guard lock(g_mutex);
  if (!g_file) return;
  std::fwrite(line.data(), 1, line.size(), g_file);
  // Flushing each record hands it to the system at once, so it is not lost in the buffer if the
  // process crashes next.
  std::fflush(g_file);
}

std::string demangle(const char* name) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it fails,
  // the mangled name is used.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}
}  // namespace

void set_error_log_file(const std::filesystem::path& path) {
  // If opening fails, the previous file is still closed, records are dropped and error_log_file
  // returns an empty path.
  std::FILE* file = std::fopen(path.c_str(), "ab");
  std::lock_guard lock(g_mutex);
  if (g_file) std::fclose(g_file);
  g_file = file;
  g_path = file ? path : std::filesystem::path();
}

std::filesystem::path error_log_file() {
  std::lock_guard lock(g_mutex);
  return g_path;
}

void log_error(std::string_view message, std::string_view logger) { write_record("ERROR", logger, message); }

void log_critical(std::string_view message, std::string_view logger) {
  write_record("CRITICAL", logger, message);
}

void set_throw_stack_provider(ThrowStackProvider provider) { g_stack_provider.store(provider); }

std::string describe_current_exception() {
  std::string report;
  const std::type_info* type = abi::__cxa_current_exception_type();
  const std::string type_name = type ? demangle(type->name()) : "unknown exception";
  try {
    // Rethrowing gives access to what() for standard exceptions; with no exception being handled,
    // it would end the process through std::terminate.
    throw;
  } catch (const std::exception& e) {
    report = type_name + ": " + e.what();
  } catch (...) {
    report = type_name;
  }
  // The pointer is loaded once, so the provider tested is also the one called, even if another
  // thread replaces it meanwhile.
  if (const auto provider = g_stack_provider.load()) {
    const std::string stack = provider();
    if (!stack.empty()) report += "\nStack of the throw (most recent call first):\n" + stack;
  }
  return report;
}

}  // namespace tavro
