#include "base/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>
#include <utility>

namespace tavro {

namespace {

// A bound on backtracking, so that no message can keep a chat turn busy: a match that hits it
// counts as no match.
constexpr uint32_t MATCH_LIMIT = 1'000'000;

pcre2_code* as_code(void* p) { return static_cast<pcre2_code*>(p); }

// Per-thread scratch: match data large enough for our patterns' groups, and the match limit.
struct Scratch {
  pcre2_match_data* data = pcre2_match_data_create(32, nullptr);
  pcre2_match_context* context = [] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    if (c != nullptr) pcre2_set_match_limit(c, MATCH_LIMIT);
    return c;
  }();
  ~Scratch() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
  }
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

}  // namespace

Regex::Regex(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Line breaks are LF, CR and CRLF, so that a pasted Windows text splits into lines too.
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  if (cc != nullptr) pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &error, &offset, cc);
  pcre2_compile_context_free(cc);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::invalid_argument("bad pattern at " + std::to_string(offset) + ": " +
                                reinterpret_cast<const char*>(message) + " in " + std::string(pattern));
  }
  // Without JIT support the interpreter runs the same pattern; the failure is not an error.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  code_ = code;
}

Regex::~Regex() { pcre2_code_free(as_code(code_)); }

Regex::Regex(Regex&& other) noexcept : code_(std::exchange(other.code_, nullptr)) {}

Regex& Regex::operator=(Regex&& other) noexcept {
  if (this != &other) {
    pcre2_code_free(as_code(code_));
    code_ = std::exchange(other.code_, nullptr);
  }
  return *this;
}

int Regex::run(std::string_view subject, const std::size_t** ovector) const {
  Scratch& s = scratch();
  if (s.data == nullptr) return 0;
  const int rc = pcre2_match(as_code(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, s.data,
                             s.context);
  if (rc < 0) return 0;  // no match, invalid UTF-8 or the match limit
  *ovector = pcre2_get_ovector_pointer(s.data);
  // 0 means the ovector was too small; every pair it holds is set.
  return rc == 0 ? static_cast<int>(pcre2_get_ovector_count(s.data)) : rc;
}

bool Regex::search(std::string_view subject) const {
  const std::size_t* ov = nullptr;
  return run(subject, &ov) > 0;
}

std::optional<std::vector<std::optional<std::string_view>>> Regex::find(std::string_view subject) const {
  const std::size_t* ov = nullptr;
  const int pairs = run(subject, &ov);
  if (pairs <= 0) return std::nullopt;
  uint32_t groups = 0;
  pcre2_pattern_info(as_code(code_), PCRE2_INFO_CAPTURECOUNT, &groups);
  std::vector<std::optional<std::string_view>> out(groups + 1);
  for (int i = 0; i < pairs && i <= static_cast<int>(groups); ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    out[i] = subject.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
  }
  return out;
}

}  // namespace tavro
