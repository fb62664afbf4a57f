#include "diagnostics/triage_js_log.h"

#include <fstream>
#include <system_error>

#include "base/file_text.h"
#include "base/local_time.h"

namespace tavro::diagnostics {

namespace fs = std::filesystem;

namespace {

// The newest whole lines of the text that fit in half the cap.
std::string newer_half(const std::string& text) {
  std::size_t from = text.size() > JS_ERROR_FILE_CAP / 2 ? text.size() - JS_ERROR_FILE_CAP / 2 : 0;
  if (from > 0) {
    const auto nl = text.find('\n', from - 1);
    from = nl == std::string::npos ? text.size() : nl + 1;
  }
  return text.substr(from);
}

}  // namespace

void JsErrorLog::report(const Json& info) {
  std::string body = to_json_text(info);
  // Cut on a character, and never inside the line's ending: the JSON text has no raw line break.
  if (body.size() > JS_ERROR_LINE_CAP) {
    std::size_t n = JS_ERROR_LINE_CAP;
    while (n > 0 && (static_cast<unsigned char>(body[n]) & 0xC0) == 0x80) --n;
    body = body.substr(0, n) + "…";
  }
  const std::string line = format_datetime(clock_.local_now()) + " " + body + "\n";
  std::lock_guard lock(mutex_);
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  const auto size = fs::file_size(file_, ec);
  if (!ec && size + line.size() > JS_ERROR_FILE_CAP) {
    const std::string kept = newer_half(read_file_text(file_).value_or(""));
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << kept << line;
    return;
  }
  std::ofstream out(file_, std::ios::binary | std::ios::app);
  out << line;
}

}  // namespace tavro::diagnostics
