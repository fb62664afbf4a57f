/*
 * Formats journal times and raw message bytes for display; flatten_message decodes before it cuts,
 * because cut_chars needs valid UTF-8 to find where characters begin.
 */
#include "diagnostics/events_text.h"

#include <chrono>

#include "base/text.h"

namespace tavro::diagnostics {

std::string local_stamp(const platform::Clock& clock, std::int64_t realtime_us) {
  const std::chrono::system_clock::time_point t{std::chrono::microseconds(realtime_us)};
  return format_datetime(clock.local(t));
}

// Stops before character cap + 1, so no character is split: a cap of 2 keeps "aé" of "aéb", three
// bytes.
std::string cut_chars(std::string_view text, std::size_t cap) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == cap) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string flatten_message(std::string_view bytes, std::size_t cap) {
  const std::string text = decode_utf8_lossy(bytes);
  std::string flat;
  flat.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a return only before a line feed.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    flat.push_back(text[i] == '\n' ? ' ' : text[i]);
  }
  return cut_chars(trim(flat), cap);
}

}  // namespace tavro::diagnostics
