// Chat phrasings turned into facts and forget targets, and the categories of facts.
#include <array>
#include <string>

#include "assistant/intents_text.h"
#include "assistant/regex.h"
#include "assistant/user_memory_patterns.h"

namespace tavro::assistant {

namespace {

struct Category {
  std::string_view name;
  Regex words;
};

// Order decides when a fact fits several categories, since categorise takes the first match. "user
// likes discord" holds words of both apps and preferences and becomes "apps", because that entry
// stands earlier. The words are written in lower case and expect a lower-cased fact.
const std::array<Category, 6>& categories() {
  static const std::array<Category, 6> table = {{
      {"games", Regex(R"(\b(?:play|game|gaming|fps|rpg|mmo|moba|valorant|cyberpunk|minecraft|elden|monster hunter|)"
                      R"(ff\d+|dmc\d*|zelda|mario)\b)")},
      {"hardware", Regex(R"(\b(?:cpu|gpu|ram|ssd|hdd|disk|graphics|processor|intel|amd|nvidia|iris xe|radeon|)"
                         R"(geforce|monitor|battery)\b)")},
      {"apps", Regex(R"(\b(?:use|uses|install|installs|chrome|edge|firefox|teams|slack|discord|vs code|vscode|)"
                     R"(photoshop|blender|office|excel)\b)")},
      {"habits", Regex(R"(\b(?:every day|every morning|every night|every week|usually|often|always|at \d|at night|)"
                       R"(in the morning)\b)")},
      {"preferences", Regex(R"(\b(?:prefer|prefers|like|likes|love|loves|hate|hates|dislike|dislikes|want|wants|)"
                            R"(wish|wishes|would rather|rather have)\b)")},
      {"role", Regex(R"(\b(?:developer|engineer|designer|student|teacher|writer|artist|gamer|data scientist|)"
                     R"(work for|job)\b)")},
  }};
  return table;
}

// Patterns of a stated fact, anchored at both ends; the body never crosses a line break.
struct FactPattern {
  // Group 1 must capture the body, as extract_explicit_fact reads no other group.
  Regex pattern;
  std::string_view template_prefix;  // "" for the free-form patterns
  std::string_view template_suffix;
};

// The first two patterns accept any statement after "remember" or "note"; the other three
// recognise set sentences and wrap the body in their template. The body is matched lazily, so
// closing spaces and "!", "?" or "." fall to the tail of the pattern: "i use blender daily!"
// captures "blender" and becomes "user uses blender regularly".
const std::array<FactPattern, 5>& fact_patterns() {
  static const std::array<FactPattern, 5> table = {{
      {Regex(R"(^(?:please\s+)?remember\s+(?:that\s+)?(.+?)[\s!?.]*$)"), "", ""},
      {Regex(R"(^note\s+(?:that\s+)?(.+?)[\s!?.]*$)"), "", ""},
      {Regex(R"(^(?:i\s*am|i'm|im)\s+(?:(?:a|an)\s+)?(developer|engineer|designer|student|teacher|writer|artist|)"
             R"(gamer|data\s+scientist)[\s!?.]*$)"),
       "user is a ", ""},
      {Regex(R"(^i\s+play\s+(.+?)[\s!?.]*$)"), "user plays ", ""},
      {Regex(R"(^i\s+use\s+(.+?)\s+(?:daily|every day|a lot|often)[\s!?.]*$)"), "user uses ", " regularly"},
  }};
  return table;
}

// Only text is folded to lower case, so prefix must be given in lower case already.
bool ascii_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

bool is_vowel(char c) {
  // Setting bit 0x20 turns an ASCII capital into its small letter, so "A" and "a" compare alike.
  c = static_cast<char>(c | 0x20);
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// "study" → "studies", "watch" → "watchs", "fix" → "fix", "play" → "plays".
std::string third_person(std::string word) {
  // The word must not be empty, since back() needs a last character; the \w+ in from_first_person
  // sees to that.
  const char last = static_cast<char>(word.back() | 0x20);
  if (last == 's' || last == 'x' || last == 'z') return word;
  // Only a "y" after a non-vowel changes: "study" has "d" before it and becomes "studies", while
  // "play" has "a" and simply takes an "s".
  if (last == 'y' && (word.size() < 2 || !is_vowel(word[word.size() - 2]))) {
    word.pop_back();
    return word + "ies";
  }
  return word + "s";
}

// "I study chemistry" → "user studies chemistry"; the rest after "i " unchanged when it does not
// start with a word.
std::string from_first_person(std::string_view rest) {
  // The word must be followed by whitespace or the end. In "can't swim" an apostrophe follows
  // "can", so nothing matches and the result is "user can't swim", with no verb ending added.
  static const Regex verb(R"(^(\w+)(\s.*)?$)");
  if (auto m = verb.find(rest)) {
    const std::string_view word = *(*m)[1];
    // The tail keeps its leading whitespace, so it is appended without a separator. It is absent
    // when the verb stands alone: "code" gives "user codes".
    const std::string_view tail = (*m)[2] ? *(*m)[2] : std::string_view();
    return "user " + third_person(std::string(word)) + std::string(tail);
  }
  return "user " + std::string(rest);
}

// Rewrites a first-person body as a statement about the user and returns any other body unchanged.
// "i am " has to be tested before "i ", or "i am tired" would be read as a verb and come out as
// "user ams tired".
std::string free_form_fact(std::string_view body) {
  if (ascii_prefix(body, "i'm ") || ascii_prefix(body, "im ")) {
    // The two prefixes differ in length, so the cut is made at the first space and not at a fixed
    // offset.
    const std::size_t space = body.find(' ');
    return "user is " + std::string(unicode_trim(body.substr(space)));
  }
  if (ascii_prefix(body, "i am ")) return "user is " + std::string(body.substr(5));
  if (ascii_prefix(body, "i ")) return from_first_person(body.substr(2));
  if (ascii_prefix(body, "my ")) return "user's " + std::string(body.substr(3));
  return std::string(body);
}

// Rejects bodies that name nothing: those under MIN_BODY_CHARS code points, and a bare "that" or
// "this". "remember that" ends up here, because with nothing after it "that" itself becomes the
// body.
bool too_vague(std::string_view body) {
  if (code_point_count(body) < MIN_BODY_CHARS) return true;
  const std::string low = unicode_lower(body);
  return low == "a" || low == "an" || low == "it" || low == "that" || low == "this";
}

}  // namespace

std::optional<std::string> categorise(std::string_view fact) {
  const std::string low = unicode_lower(fact);
  for (const Category& c : categories())
    if (c.words.search(low)) return std::string(c.name);
  return std::nullopt;
}

// The first pattern that matches settles the result, even when its body is too vague. "remember
// that i play chess" and "i play chess" take different routes, free-form and template, yet both
// give "user plays chess".
std::optional<std::string> extract_explicit_fact(std::string_view message) {
  const std::string_view text = unicode_trim(message);
  for (const FactPattern& p : fact_patterns()) {
    const auto m = p.pattern.find(text);
    if (!m) continue;
    const std::string_view body = unicode_trim((*m)[1] ? *(*m)[1] : std::string_view());
    if (too_vague(body)) return std::nullopt;
    // A non-empty prefix marks a template, whose body is lower-cased; free-form bodies keep their
    // case, so "my dog is Rex" becomes "user's dog is Rex".
    if (!p.template_prefix.empty())
      return std::string(p.template_prefix) + unicode_lower(body) + std::string(p.template_suffix);
    return free_form_fact(body);
  }
  return std::nullopt;
}

std::optional<std::string> extract_forget_target(std::string_view message) {
  static const std::array<Regex, 2> patterns = {
      Regex(R"(^forget\s+(?:that\s+)?(.+?)[\s!?.]*$)"),
      Regex(R"(^(?:please\s+)?remove\s+(?:the\s+)?(?:memory|fact)\s+(?:(?:about|that)\s+)?(.+?)[\s!?.]*$)"),
  };
  const std::string_view text = unicode_trim(message);
  for (const Regex& p : patterns) {
    const auto m = p.find(text);
    if (!m) continue;
    const std::string body(unicode_trim((*m)[1] ? *(*m)[1] : std::string_view()));
    // Stops "forget it" here. UserMemory::forget removes every fact containing the given text, so
    // a target as short as "it" would hit unrelated facts.
    if (code_point_count(body) < MIN_BODY_CHARS) return std::nullopt;
    // Sending the body through the same rewriting as a stated fact gives it the wording under
    // which it would be stored: "forget that i study chemistry" yields "user studies chemistry",
    // and "remove the memory about my dog" yields "user's dog".
    if (auto fact = extract_explicit_fact("remember that " + body)) return fact;
    return body;
  }
  return std::nullopt;
}

}  // namespace tavro::assistant
