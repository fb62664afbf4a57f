// Any bytes as a chat message: matching and both extractors must return without a crash, a hang
// or a sanitizer report, and their results must stay consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assistant/intents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto match = tavro::assistant::match_intent(text);
  if (match && (match->row < 1 || match->row > tavro::assistant::INTENT_ROW_COUNT ||
                match->intent != tavro::assistant::INTENT_TABLE[match->row - 1].intent)) {
    std::abort();
  }
  // The extractors return a part of the message or the message itself, never something longer
  // than the message after lower-casing could make it.
  const std::string app = tavro::assistant::extract_app_name(text);
  const std::string target = tavro::assistant::extract_close_target(text);
  if (app.size() > 4 * size + 4 || target.size() > 4 * size + 4) std::abort();
  return 0;
}
