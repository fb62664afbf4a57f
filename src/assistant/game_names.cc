// What the user asked about, and which catalogue title it names.
#include <array>
#include <string>

#include "assistant/game_names.h"
#include "assistant/intents_text.h"
#include "assistant/regex.h"

namespace tavro::assistant {

namespace {

// The group does not capture, so the title stays group 1 in the patterns that embed it.
constexpr std::string_view DEVICE = R"((?:pc|computer|laptop|machine|system))";

// Each pattern has one capturing group, the title, because extract_name reads group 1 of the first
// pattern that matches. The title is matched lazily, which leaves closing punctuation to the tail:
// in "i want to play valorant, is it ok?" group 1 stops at "valorant", since the optional "is it"
// tail can take the rest up to the end.
const std::array<Regex, 5>& title_patterns() {
  static const std::array<Regex, 5> patterns = {
      Regex(std::string(R"((?:can|will|would|does)\s+(?:my|this)\s+)") + std::string(DEVICE) +
            R"(\s+(?:run|handle|play|support)\s+(.+?)[\s!?.]*$)"),
      Regex(R"((?:am\s+i|is\s+(?:my\s+)?(?:pc|laptop|computer))\s+(?:able|good|ok|okay|fine|ready)\s+to\s+)"
            R"((?:run|play|install)\s+(.+?)[\s!?.]*$)"),
      Regex(R"((?:i|i'm|im|i\s+am)\s+(?:going\s+to|about\s+to|planning\s+to|wanna|want\s+to)\s+)"
            R"((?:install|download|play|try)\s+(.+?)[\s,!?.]*(?:(?:is\s+this|is\s+it|is\s+that).*)?$)"),
      Regex(R"((?:spec|specs|requirement|requirements)\s+for\s+(.+?)[\s!?.]*$)"),
      Regex(std::string(R"((?:will|would|does|can)\s+(.+?)\s+(?:run|work|play)\s+on\s+(?:my|this)\s+)") +
            std::string(DEVICE) + R"([\s!?.]*$)"),
  };
  return patterns;
}

bool strip_char(char c) { return c == ' ' || c == '\'' || c == '"' || c == '.' || c == ',' || c == '?' || c == '!'; }

// Works on the ends only, so the apostrophe in "baldur's gate" stays. Text made up of nothing but
// these characters becomes empty.
std::string strip_ends(std::string_view text) {
  while (!text.empty() && strip_char(text.front())) text.remove_prefix(1);
  while (!text.empty() && strip_char(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Lower case, only word characters, spaces, apostrophes, colons and hyphens, single spaces.
std::string clean_query(std::string_view query) {
  const std::string low = unicode_lower(unicode_trim(query));
  std::string out;
  // A space is held back until the next kept character, so runs shrink to one and none is left at
  // the end. A dropped character does not count as a space: "a.b" becomes "ab", while "a ! b"
  // becomes "a b".
  bool pending_space = false;
  for (std::size_t i = 0; i < low.size();) {
    std::size_t length = 1;
    const char32_t cp = code_point_at(low, i, &length);
    // At least one byte is consumed per pass, or the loop could stand still.
    length = std::max<std::size_t>(length, 1);
    if (is_space_code_point(cp)) {
      pending_space = true;
    } else if (is_word_code_point(cp) || cp == '\'' || cp == ':' || cp == '-') {
      if (pending_space && !out.empty()) out += ' ';
      pending_space = false;
      // The original bytes are copied, which keeps a multi-byte character whole.
      out.append(low, i, length);
    }
    i += length;
  }
  return out;
}

// The letters must be adjacent: "gta 5" reaches a run of three and fails. Capitals do not count,
// so the text has to be lowered first, as clean_query does.
bool has_four_ascii_letters(std::string_view text) {
  int run = 0;
  for (const char c : text) {
    run = (c >= 'a' && c <= 'z') ? run + 1 : 0;
    if (run >= 4) return true;
  }
  return false;
}

}  // namespace

// A title found by a pattern comes back in lower case, because the patterns run on the lowered
// text. Without a match the whole message is returned as typed, less the punctuation at its ends.
std::string extract_name(std::string_view message) {
  const std::string_view trimmed = unicode_trim(message);
  const std::string low = unicode_lower(trimmed);
  for (const Regex& p : title_patterns())
    if (auto m = p.find(low); m && (*m)[1]) return strip_ends(*(*m)[1]);
  return strip_ends(trimmed);
}

// Exact keys are tried before aliases, and both before the partial search, so a loose match cannot
// displace an exact one.
std::optional<std::string> resolve_name(std::string_view query) {
  const std::string q = clean_query(query);
  if (q.empty()) return std::nullopt;
  for (const CatalogueEntry& e : KNOWN_APPS)
    if (e.key == q) return std::string(e.key);
  for (const Alias& a : ALIASES)
    if (a.alias == q) return std::string(a.key);
  // Short names must match exactly, since a few letters would occur inside many unrelated titles.
  if (code_point_count(q) < 4 || !has_four_ascii_letters(q)) return std::nullopt;
  // Either text may contain the other, so both a shortened title and a title with extra words are
  // found. When several keys fit, the first in the catalogue's order is returned.
  for (const CatalogueEntry& e : KNOWN_APPS)
    if (e.key.find(q) != std::string_view::npos || q.find(e.key) != std::string::npos) return std::string(e.key);
  return std::nullopt;
}

}  // namespace tavro::assistant
