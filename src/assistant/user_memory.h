#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "assistant/user_memory_patterns.h"
#include "base/json.h"
#include "base/result.h"

namespace tavro::storage {
class Database;
}

// Short facts about the user for the model's answers: what the user states ("remember that I play
// Valorant") and what the advisor observes. The rows live in the database's user_memory table.
namespace tavro::assistant {

// The prompt block for rows as list_memory gives them (newest first): explicit facts first, then
// by confidence, then oldest first; at most max_items lines "- fact" within max_chars.
std::string prompt_block(const Json& rows, int max_items, int max_chars);

class UserMemory {
 public:
  explicit UserMemory(storage::Database& db) : db_(db) {}

  // The stored fact's id; 0 when the fact is empty.
  Result<std::int64_t> remember(std::string_view fact, std::optional<std::string> category = std::nullopt,
                                std::string_view source = "observed", std::optional<double> confidence = std::nullopt);
  // How many facts were removed: by id, or every fact that contains the text (any ASCII case).
  Result<std::int64_t> forget(const std::variant<std::int64_t, std::string>& fact_or_id);
  // Newest last_seen first.
  Result<Json> list_all(std::int64_t limit = 50, std::optional<std::string> category = std::nullopt,
                        double min_confidence = 0.0);
  Result<std::int64_t> clear(std::optional<std::string> category = std::nullopt);
  Result<std::int64_t> count();
  // The block of facts for the model prompt; "" when memory_enabled is not "true" or nothing fits.
  Result<std::string> recall_for_prompt(int max_items = PROMPT_MAX_ITEMS, int max_chars = PROMPT_MAX_CHARS,
                                        double min_confidence = PROMPT_MIN_CONFIDENCE);
  // Records that the user asked the advisor about a title, and the verdict when there is one.
  Result<void> note_game_interest(std::string_view name, std::optional<std::string> verdict = std::nullopt);

 private:
  storage::Database& db_;
};

}  // namespace tavro::assistant
