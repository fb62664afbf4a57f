// Any bytes as a chat message: matching, the extractors, the planner, the memory phrasings and
// the advisor's title handling must return without a crash, a hang or a sanitizer report, and
// their results must stay consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assistant/game_names.h"
#include "assistant/intents.h"
#include "assistant/intents_text.h"
#include "assistant/planner.h"
#include "assistant/user_memory_patterns.h"
#include "base/text.h"

namespace {

using namespace tavro::assistant;

void check_intents(std::string_view text, std::size_t size) {
  const auto match = match_intent(text);
  if (match && (match->row < 1 || match->row > INTENT_ROW_COUNT || match->intent != INTENT_TABLE[match->row - 1].intent))
    std::abort();
  // The extractors return a part of the message or the message itself, never something longer
  // than the message after lower-casing could make it.
  const std::string app = extract_app_name(text);
  const std::string target = extract_close_target(text);
  if (app.size() > 4 * size + 4 || target.size() > 4 * size + 4) std::abort();
}

// Pieces are non-empty parts of the message, trimmed; a plan has at least two.
void check_planner(std::string_view text) {
  const auto pieces = split_steps(text);
  for (const std::string& piece : pieces) {
    if (piece.empty() || text.find(piece) == std::string_view::npos) std::abort();
    if (tavro::is_valid_utf8(piece) && unicode_trim(piece) != piece) std::abort();
  }
  if (is_multi_step(text) && pieces.size() < 2) std::abort();
  if (build_plan(text).size() != pieces.size()) std::abort();
}

void check_memory(std::string_view text, std::size_t size) {
  if (auto fact = extract_explicit_fact(text); fact && (fact->empty() || fact->size() > 4 * size + 64)) std::abort();
  if (auto target = extract_forget_target(text); target && code_point_count(*target) < MIN_BODY_CHARS) std::abort();
  if (auto category = categorise(text)) {
    static constexpr std::string_view KNOWN[] = {"games", "hardware", "apps", "habits", "preferences", "role"};
    bool known = false;
    for (const std::string_view k : KNOWN) known = known || *category == k;
    if (!known) std::abort();
  }
}

void check_advisor(std::string_view text) {
  const std::string title = extract_name(text);
  for (const std::string& query : {title, std::string(text)}) {
    const auto key = resolve_name(query);
    if (!key) continue;
    bool listed = false;
    for (const CatalogueEntry& e : KNOWN_APPS) listed = listed || e.key == *key;
    if (!listed) std::abort();
  }
  const int cpu = _cpu_tier(text);
  const GpuTier gpu = _gpu_tier(text);
  if (cpu < 1 || cpu > 10 || gpu.tier < 0 || gpu.tier > 10) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_intents(text, size);
  check_planner(text);
  check_memory(text, size);
  check_advisor(text);
  return 0;
}
