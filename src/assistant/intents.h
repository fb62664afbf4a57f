#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::assistant {

// One row of the intent table. The phrase is a PCRE2 pattern over the lower-cased, trimmed
// message; "%NAV%" stands for the navigation verbs.
struct IntentRow {
  std::string_view pattern;
  std::string_view intent;
  std::string_view page = {};         // `nav` rows: the page to show
  std::optional<bool> no_dupes = {};  // `scan` rows: whether the duplicate search is skipped
};

inline constexpr std::size_t INTENT_ROW_COUNT = 82;
extern const std::array<IntentRow, INTENT_ROW_COUNT> INTENT_TABLE;

struct IntentMatch {
  std::string intent;
  nlohmann::json params;  // an object; the caller's own copy
  std::size_t row = 0;    // 1-based row of the table that matched
};

// The first row of the table that the message matches; absent when none does.
std::optional<IntentMatch> match_intent(std::string_view text);

// The application named in an open request ("open VS Code" → "vs code"); without an open phrase,
// the message itself, trimmed, as typed.
std::string extract_app_name(std::string_view text);

// The application named in a close request ("close the notepad app" → "notepad"); without a close
// phrase, the message itself, trimmed, as typed.
std::string extract_close_target(std::string_view text);

}  // namespace tavro::assistant
