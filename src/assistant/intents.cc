/*
 * Matches a chat message against the intent table and pulls application names out of open and
 * close requests. The table's patterns are expanded and compiled once, and the compiled list keeps
 * the table's order, so one index serves both. Messages are lowered and trimmed before matching,
 * as the patterns are written in lower case.
 */
#include "assistant/intents.h"

#include <string>
#include <vector>

#include "assistant/intents_text.h"
#include "assistant/regex.h"

namespace tavro::assistant {

namespace {

// The group keeps the alternatives together inside a larger pattern, and does not capture, so it
// shifts no group numbers.
constexpr std::string_view NAV = "(?:go to|navigate to|take me to|open|show)";

std::string expand(std::string_view pattern) {
  std::string out(pattern);
  // The search may resume at the same place because the inserted text holds no placeholder. The 5
  // is the length of "%NAV%".
  for (std::size_t at = out.find("%NAV%"); at != std::string::npos; at = out.find("%NAV%", at)) {
    out.replace(at, 5, NAV);
  }
  return out;
}

// Compiled on first use, once for all threads.
const std::vector<Regex>& compiled_table() {
  static const std::vector<Regex> rows = [] {
    std::vector<Regex> out;
    out.reserve(INTENT_TABLE.size());
    for (const IntentRow& row : INTENT_TABLE) out.emplace_back(expand(row.pattern));
    return out;
  }();
  return rows;
}

// Only fields the row sets are written. A no_dupes of false still appears, since the test is
// whether a value is present, not whether it is true.
nlohmann::json params_of(const IntentRow& row) {
  nlohmann::json params = nlohmann::json::object();
  if (!row.page.empty()) params["page"] = row.page;
  if (row.no_dupes) params["no_dupes"] = *row.no_dupes;
  return params;
}

std::string normalise(std::string_view text) { return std::string(unicode_trim(unicode_lower(text))); }

// Group 1 of the pattern in the normalised text, trimmed; else the message as typed, trimmed.
std::string extract(const Regex& pattern, std::string_view text) {
  // A captured name is therefore in lower case, unlike the fallback.
  const std::string low = normalise(text);
  if (auto m = pattern.find(low); m && (*m)[1]) return std::string(unicode_trim(*(*m)[1]));
  return std::string(unicode_trim(text));
}

}  // namespace

std::optional<IntentMatch> match_intent(std::string_view text) {
  const std::string low = normalise(text);
  const std::vector<Regex>& rows = compiled_table();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The pattern may match anywhere in the message unless it is anchored, and the first hit ends
    // the loop.
    if (rows[i].search(low)) {
      return IntentMatch{std::string(INTENT_TABLE[i].intent), params_of(INTENT_TABLE[i]), i + 1};
    }
  }
  return std::nullopt;
}

std::string extract_app_name(std::string_view text) {
  static const Regex open(R"((?:open|launch|start)\s+(.+))");
  return extract(open, text);
}

std::string extract_close_target(std::string_view text) {
  // The end anchor matters: without it the lazy group would stop after one character. With it, a
  // closing "app", "application" or "window" is left out of the name.
  static const Regex close(R"((?:close|quit|exit|shutdown)\s+(?:the\s+)?(.+?)(?:\s+app|\s+application|\s+window)?$)");
  return extract(close, text);
}

}  // namespace tavro::assistant
