#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/event_source.h"

namespace tavro::diagnostics {

// A journal time as local "YYYY-MM-DD HH:MM:SS".
std::string local_stamp(const platform::Clock& clock, std::int64_t realtime_us);

// A recorded message for display: bytes that are not UTF-8 replaced, each line break (with or
// without a return before it) one blank, trimmed and cut to at most `cap` characters.
std::string flatten_message(std::string_view bytes, std::size_t cap);

// The first `cap` characters (code points) of UTF-8 text.
std::string cut_chars(std::string_view text, std::size_t cap);

}  // namespace tavro::diagnostics
