/*
 * Splits a chat message into steps and turns them into a JSON plan. split_steps walks the text
 * character by character and asks separator_end whether a joining phrase such as "; " or " and
 * then " starts there; the text between separators becomes a step. is_multi_step and build_plan
 * both work on these pieces. The matching helpers hand byte offsets to one another, with an empty
 * optional for no match.
 */
#include "assistant/planner.h"

#include <algorithm>
#include <array>
#include <optional>

#include "assistant/intents_text.h"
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

// At the start of the text the code point before i is reported as 0, which is no word character,
// so the edge counts as a word boundary.
bool word_before(std::string_view s, std::size_t i) { return is_word_code_point(code_point_before(s, i)); }
bool word_at_byte(std::string_view s, std::size_t i) { return i < s.size() && is_word_code_point(code_point_at(s, i)); }

// Length of the white-space character at i (any Unicode space), 0 when none.
std::size_t space_at(std::string_view s, std::size_t i) {
  std::size_t length = 0;
  const char32_t cp = code_point_at(s, i, &length);
  return length && is_space_code_point(cp) ? length : 0;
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

// word must be lower-case, since only the text is lowered. The min keeps the subtraction from
// wrapping when i lies past the end.
std::optional<std::size_t> literal(std::string_view s, std::size_t i, std::string_view word) {
  if (s.size() - std::min(i, s.size()) < word.size()) return std::nullopt;
  if (ascii_lower(s.substr(i, word.size())) != word) return std::nullopt;
  return i + word.size();
}

// A comma or semicolon as typed in any width: Japanese input gives "、", "，" and "；".
std::optional<std::size_t> punctuation(std::string_view s, std::size_t i, char ascii) {
  if (i < s.size() && s[i] == ascii) return i + 1;
  const std::string_view wide[] = {ascii == ',' ? "\xE3\x80\x81" : "\xEF\xBC\x9B", ascii == ',' ? "\xEF\xBC\x8C" : ""};
  for (const std::string_view w : wide)
    if (!w.empty() && s.substr(i, w.size()) == w) return i + w.size();
  return std::nullopt;
}

// Checks the right edge only, so "opened" is no match for "open". The left edge is up to the
// caller: has_action_word tests it, and separator_end has just passed white space.
bool word_at(std::string_view s, std::size_t i, std::string_view word) {
  const auto end = literal(s, i, word);
  return end && !word_at_byte(s, *end);
}

bool ends_with_word(std::string_view s, std::string_view word) {
  if (s.size() < word.size() || ascii_lower(s.substr(s.size() - word.size())) != word) return false;
  return !word_before(s, s.size() - word.size());
}

// Applies the steps in turn, each starting where the previous ended.
template <class... Steps>
std::optional<std::size_t> seq(std::optional<std::size_t> at, Steps... steps) {
  ((at = at ? steps(*at) : std::nullopt), ...);
  // After a failed step the position stays empty and the remaining steps are not called.
  return at;
}

// Where a separator that starts at i ends (with the whitespace around it), if one does.
std::optional<std::size_t> separator_end(std::string_view s, std::size_t i) {
  const std::size_t w = skip_space(s, i);
  const bool spaced = w > i;
  const auto lit = [&](std::string_view word) {
    return [&s, word](std::size_t at) {
      if (word == "," || word == ";") return punctuation(s, at, word[0]);
      return literal(s, at, word);
    };
  };
  const auto ws = [&](std::size_t at) { return spaces(s, at); };
  const auto ws0 = [&](std::size_t at) { return std::optional<std::size_t>(skip_space(s, at)); };
  // "then" and "and" without a comma or semicolon need white space in front; otherwise the tail of
  // "strengthen it" would pass for a separator.
  const auto spaced_start = spaced ? std::optional<std::size_t>(w) : std::nullopt;

  std::optional<std::size_t> end;
  // The first form that matches wins, so the bare semicolon is tried last: in "a; then b" the
  // longer form also takes the "then", which would otherwise open the second step.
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
  // A plain "and" separates only before a listed action: "open mail and close chat" splits, "open
  // salt and pepper" does not. Directly after find, search or locate it belongs to the query, so
  // "find and open" stays whole.
  if (!end && spaced) {
    const auto after_and = seq(std::optional(w), lit("and"), ws);
    const std::string_view before = unicode_trim(s.substr(0, i));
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
  const std::string_view text = unicode_trim(message);
  std::vector<std::string> pieces;
  const auto keep = [&](std::string_view piece) {
    if (const auto t = unicode_trim(piece); !t.empty()) pieces.emplace_back(t);
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    // For "open mail; close chat" the separator starts at 9 and ends at 11, so bytes 0 to 8 are
    // kept and the next piece starts at 11. Requiring an end beyond i keeps the loop moving.
    if (const auto end = separator_end(text, i); end && *end > i) {
      keep(text.substr(start, i - start));
      start = i = *end;
      continue;
    }
    std::size_t length = 1;
    code_point_at(text, i, &length);
    i += std::max<std::size_t>(length, 1);  // separators start on a character, never inside one
  }
  keep(text.substr(start));
  return pieces;
}

bool has_action_word(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A match must start at a word edge, so "reopen" holds no action. Stepping by bytes works
    // because an ASCII word cannot match inside a multi-byte character.
    if (word_before(text, i)) continue;
    for (const std::string_view word : ACTIONS) {
      if (!word_at(text, i, word)) continue;
      if (word != "go") return true;
      // i + 2 is the end of "go": "go to settings" counts as an action, "go ahead" does not.
      const auto after = seq(std::optional(i + 2), [&](std::size_t at) { return spaces(text, at); });
      if (after && word_at(text, *after, "to")) return true;
    }
  }
  return false;
}

bool is_multi_step(std::string_view message) {
  const auto pieces = split_steps(message);
  if (pieces.size() < 2) return false;
  // "open mail; thanks" has two pieces but one action, so it is not multi-step; "open mail; close
  // chat" is.
  return std::count_if(pieces.begin(), pieces.end(), [](const std::string& p) { return has_action_word(p); }) >= 2;
}

// Does not ask is_multi_step: a message without separators gives a plan of one step, and a blank
// one gives an empty array.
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
