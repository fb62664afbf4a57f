#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>

#include "base/json.h"
#include "platform/clock.h"

namespace tavro::diagnostics {

inline constexpr std::size_t JS_ERROR_LINE_CAP = 4096;     // bytes of one report
inline constexpr std::size_t JS_ERROR_FILE_CAP = 256 * 1024;  // bytes of the whole file

// logs/js-errors.log: the page's own script errors, one line each ("YYYY-MM-DD HH:MM:SS {json}").
// The page chooses nothing but the report: the file is fixed, a report is written as one line of
// JSON cut to JS_ERROR_LINE_CAP, and once the file would pass JS_ERROR_FILE_CAP its older half is
// dropped. Failures to write are ignored. Safe to use from several threads.
class JsErrorLog {
 public:
  JsErrorLog(std::filesystem::path file, const platform::Clock& clock) : file_(std::move(file)), clock_(clock) {}
  void report(const Json& info);
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  const platform::Clock& clock_;
  std::mutex mutex_;
};

}  // namespace tavro::diagnostics
