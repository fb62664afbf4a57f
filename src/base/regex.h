#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// A compiled PCRE2 pattern in UTF and UCP mode: \s, \w, \d and \b follow Unicode, and matching
// ignores case. Compiled once (JIT where the library has it) and shared by any number of threads.
class Regex {
 public:
  // A pattern that does not compile is a programming error: throws std::invalid_argument.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&& other) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Whether the pattern is found anywhere in the subject (valid UTF-8 expected; else no match).
  bool search(std::string_view subject) const;

  // The first match: element 0 is the whole match, then one per capture group (absent when the
  // group took no part).
  std::optional<std::vector<std::optional<std::string_view>>> find(std::string_view subject) const;

 private:
  // Runs the match; returns the number of pairs set, 0 for no match.
  int run(std::string_view subject, const std::size_t** ovector) const;

  void* code_ = nullptr;  // pcre2_code_8, kept opaque so that users do not see pcre2.h
};

}  // namespace tavro
