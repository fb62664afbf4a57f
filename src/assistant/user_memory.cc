/*
 * Stores short facts in the database and turns the stored rows back into a block of prompt text.
 * New facts pass through remember, which normalises the text and fills in a missing category and
 * confidence; note_game_interest uses it too. Reading for the prompt goes from the setting to the
 * rows to prompt_block, which ranks and cuts them. Database errors are returned to the caller as
 * they are.
 */
#include "assistant/user_memory.h"

#include <algorithm>
#include <vector>

#include "assistant/intents_text.h"
#include "storage/database.h"

namespace tavro::assistant {

namespace {

// The first max code points of valid UTF-8 text.
std::string_view first_code_points(std::string_view text, std::size_t max) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < max; ++n) {
    // At least one byte is taken per round, so the loop moves on whatever length code_point_at
    // reports.
    std::size_t length = 1;
    code_point_at(text, i, &length);
    i += std::max<std::size_t>(length, 1);
  }
  return text.substr(0, std::min(i, text.size()));
}

std::string normalised_fact(std::string_view fact) {
  std::string_view text = unicode_trim(fact);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  // A second trim is needed because removing the dot can expose a space, as in "chess .". Text
  // made only of dots ends up empty, which remember treats as no fact.
  text = unicode_trim(text);
  if (code_point_count(text) <= MAX_FACT_CHARS) return std::string(text);
  return std::string(unicode_trim(first_code_points(text, MAX_FACT_CHARS))) + "…";
}

}  // namespace

std::string prompt_block(const Json& rows, int max_items, int max_chars) {
  std::vector<const Json*> facts;
  for (const Json& row : rows) facts.push_back(&row);
  // Source outranks confidence: an explicit fact at 0.5 comes before an observed one at 0.9. Rows
  // equal in all three keys keep the order they came in.
  std::stable_sort(facts.begin(), facts.end(), [](const Json* a, const Json* b) {
    const bool ea = a->value("source", "") == "explicit", eb = b->value("source", "") == "explicit";
    if (ea != eb) return ea;
    const double ca = a->value("confidence", 0.0), cb = b->value("confidence", 0.0);
    if (ca != cb) return ca > cb;
    return a->value("last_seen", "") < b->value("last_seen", "");
  });
  // A negative max_items means no limit on the count, while 0 drops every fact.
  if (max_items >= 0 && facts.size() > static_cast<std::size_t>(max_items)) facts.resize(max_items);

  std::string block(PROMPT_BLOCK_HEADER);
  std::size_t total = 0;
  bool any = false;
  for (const Json* row : facts) {
    const std::string line = "- " + row->value("fact", "");
    // The extra 1 pays for the line break; the header is not counted. With max_chars 20, "- plays
    // chess" uses 14, and "- likes tea" would bring the total to 26, so the block ends before it.
    total += code_point_count(line) + 1;
    // Stopping here, instead of trying shorter facts further down, keeps a lower-ranked fact from
    // taking the place of a higher one.
    if (total > static_cast<std::size_t>(std::max(max_chars, 0))) break;
    block += '\n';
    block += line;
    any = true;
  }
  return any ? block : std::string();
}

Result<std::int64_t> UserMemory::remember(std::string_view fact, std::optional<std::string> category,
                                          std::string_view source, std::optional<double> confidence) {
  const std::string text = normalised_fact(fact);
  if (text.empty()) return 0;
  if (!category) category = categorise(text);
  const double c = confidence.value_or(source == "explicit" ? EXPLICIT_CONFIDENCE : OBSERVED_CONFIDENCE);
  return db_.remember_fact(text, category, source, c);
}

Result<std::int64_t> UserMemory::forget(const std::variant<std::int64_t, std::string>& fact_or_id) {
  return db_.forget_fact(fact_or_id);
}

Result<Json> UserMemory::list_all(std::int64_t limit, std::optional<std::string> category, double min_confidence) {
  return db_.list_memory(limit, std::move(category), min_confidence);
}

Result<std::int64_t> UserMemory::clear(std::optional<std::string> category) {
  return db_.clear_memory(std::move(category));
}

Result<std::int64_t> UserMemory::count() { return db_.memory_count(); }

Result<std::string> UserMemory::recall_for_prompt(int max_items, int max_chars, double min_confidence) {
  auto enabled = db_.get_setting("memory_enabled");
  if (!enabled) return std::unexpected(enabled.error());
  if (*enabled != "true") return std::string();
  // Rows arrive newest first but are ranked differently in prompt_block, so twice the needed
  // number is fetched to give the ranking a choice: 12 rows for 6 lines. Facts older than those
  // are not considered.
  auto rows = db_.list_memory(2 * std::max(max_items, 0), std::nullopt, min_confidence);
  if (!rows) return std::unexpected(rows.error());
  return prompt_block(*rows, max_items, max_chars);
}

Result<void> UserMemory::note_game_interest(std::string_view name, std::optional<std::string> verdict) {
  // Lower case makes "Elden Ring" and "elden ring" yield the same fact text.
  const std::string title = unicode_lower(unicode_trim(name));
  if (title.empty()) return {};
  // The interest is stored before the verdict, so an error on the second call leaves the first
  // fact in place. The category is given outright because categorise recognises only a few titles.
  if (auto r = remember("user asked about running " + title, "games", "observed", GAME_INTEREST_CONFIDENCE); !r)
    return std::unexpected(r.error());
  // Any other verdict is left out without an error; the interest alone is kept.
  if (verdict && (*verdict == "pass" || *verdict == "fail" || *verdict == "borderline")) {
    if (auto r = remember(title + " verdict on this pc: " + *verdict, "games", "observed", GAME_VERDICT_CONFIDENCE); !r)
      return std::unexpected(r.error());
  }
  return {};
}

}  // namespace tavro::assistant
