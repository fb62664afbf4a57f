#include "assistant/planner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "base/text.h"

namespace tavro::assistant {

namespace {

// Words that start a new step after " and ".
constexpr std::array<std::string_view, 25> SEPARATING_ACTIONS = {
    "open",  "close", "quit",     "find",   "search", "locate", "go",   "navigate", "show",
    "list",  "start", "stop",     "minimize", "launch", "run",  "check", "scan",    "do",
    "begin", "cancel", "get",     "load",   "view",   "read",   "display"};
// Words that make a piece an action ("go" only as "go to").
constexpr std::array<std::string_view, 17> ACTIONS = {"open", "close", "quit",   "kill",     "find",  "search",
                                                      "locate", "navigate", "show", "list", "start", "stop",
                                                      "minimize", "launch", "run",  "check", "go"};

bool is_word_byte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// Length of the whitespace character at i (ASCII and the common Unicode spaces), 0 when none.
std::size_t space_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  const auto at = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq; };
  if (at("\xC2\xA0") || at("\xC2\x85")) return 2;
  if (at("\xE3\x80\x80") || at("\xE2\x80\xA8") || at("\xE2\x80\xA9") || at("\xE2\x80\xAF") || at("\xE2\x81\x9F") ||
      at("\xE1\x9A\x80"))
    return 3;
  if (s.size() - i >= 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      static_cast<unsigned char>(s[i + 2]) >= 0x80 && static_cast<unsigned char>(s[i + 2]) <= 0x8A)
    return 3;
  return 0;
}

std::size_t skip_space(std::string_view s, std::size_t i) {
  while (const std::size_t n = space_at(s, i)) i += n;
  return i;
}

// The end of one or more whitespace characters at i.
std::optional<std::size_t> spaces(std::string_view s, std::size_t i) {
  const std::size_t end = skip_space(s, i);
  if (end == i) return std::nullopt;
  return end;
}

std::optional<std::size_t> literal(std::string_view s, std::size_t i, std::string_view word) {
  if (s.size() - std::min(i, s.size()) < word.size()) return std::nullopt;
  if (ascii_lower(s.substr(i, word.size())) != word) return std::nullopt;
  return i + word.size();
}

bool word_at(std::string_view s, std::size_t i, std::string_view word) {
  const auto end = literal(s, i, word);
  return end && (*end == s.size() || !is_word_byte(static_cast<unsigned char>(s[*end])));
}

bool ends_with_word(std::string_view s, std::string_view word) {
  if (s.size() < word.size() || ascii_lower(s.substr(s.size() - word.size())) != word) return false;
  return s.size() == word.size() || !is_word_byte(static_cast<unsigned char>(s[s.size() - word.size() - 1]));
}

// Applies the steps in turn, each starting where the previous ended.
template <class... Steps>
std::optional<std::size_t> seq(std::optional<std::size_t> at, Steps... steps) {
  ((at = at ? steps(*at) : std::nullopt), ...);
  return at;
}

// Where a separator that starts at i ends (with the whitespace around it), if one does.
std::optional<std::size_t> separator_end(std::string_view s, std::size_t i) {
  const std::size_t w = skip_space(s, i);
  const bool spaced = w > i;
  const auto lit = [&](std::string_view word) { return [&s, word](std::size_t at) { return literal(s, at, word); }; };
  const auto ws = [&](std::size_t at) { return spaces(s, at); };
  const auto ws0 = [&](std::size_t at) { return std::optional<std::size_t>(skip_space(s, at)); };
  const auto spaced_start = spaced ? std::optional<std::size_t>(w) : std::nullopt;

  std::optional<std::size_t> end;
  const auto attempt = [&](std::optional<std::size_t> e) {
    if (!end && e) end = e;
  };
  attempt(seq(std::optional(w), lit(","), ws0, lit("and"), ws, lit("then"), ws));
  attempt(seq(std::optional(w), lit(","), ws0, lit("then"), ws));
  attempt(seq(std::optional(w), lit(";"), ws0, lit("then"), ws));
  attempt(seq(std::optional(w), lit(","), ws, lit("then"), ws));
  attempt(seq(spaced_start, lit("then"), ws));
  attempt(seq(std::optional(w), lit(","), ws, lit("and"), ws, lit("then"), ws));
  attempt(seq(spaced_start, lit("and"), ws, lit("then"), ws));
  attempt(seq(std::optional(w), lit(";"), ws));
  if (!end && spaced) {
    const auto after_and = seq(std::optional(w), lit("and"), ws);
    const std::string_view before = trim(s.substr(0, i));
    const bool after_search_word =
        ends_with_word(before, "find") || ends_with_word(before, "search") || ends_with_word(before, "locate");
    if (after_and && !after_search_word &&
        std::any_of(SEPARATING_ACTIONS.begin(), SEPARATING_ACTIONS.end(),
                    [&](std::string_view a) { return word_at(s, *after_and, a); })) {
      end = after_and;
    }
  }
  if (end) end = skip_space(s, *end);
  return end;
}

}  // namespace

std::vector<std::string> split_steps(std::string_view message) {
  const std::string_view text = trim(message);
  std::vector<std::string> pieces;
  const auto keep = [&](std::string_view piece) {
    if (const auto t = trim(piece); !t.empty()) pieces.emplace_back(t);
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (const auto end = separator_end(text, i); end && *end > i) {
      keep(text.substr(start, i - start));
      start = i = *end;
      continue;
    }
    ++i;
  }
  keep(text.substr(start));
  return pieces;
}

bool has_action_word(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && is_word_byte(static_cast<unsigned char>(text[i - 1]))) continue;
    for (const std::string_view word : ACTIONS) {
      if (!word_at(text, i, word)) continue;
      if (word != "go") return true;
      const auto after = seq(std::optional(i + 2), [&](std::size_t at) { return spaces(text, at); });
      if (after && word_at(text, *after, "to")) return true;
    }
  }
  return false;
}

bool is_multi_step(std::string_view message) {
  const auto pieces = split_steps(message);
  if (pieces.size() < 2) return false;
  return std::count_if(pieces.begin(), pieces.end(), [](const std::string& p) { return has_action_word(p); }) >= 2;
}

Json build_plan(std::string_view message) {
  Json steps = Json::array();
  int idx = 0;
  for (const std::string& piece : split_steps(message)) {
    steps.push_back(Json{{"idx", idx++}, {"text", piece}, {"status", PENDING}, {"result", ""}});
  }
  return steps;
}

std::string new_plan_id(platform::Random& random) { return random.uuid4().substr(0, 8); }

}  // namespace tavro::assistant
