#pragma once

#include <string>
#include <string_view>

#include "platform/event_source.h"

namespace tavro::diagnostics {

struct Explanation {
  std::string en;
  std::string ja;
};

// What a source of event-log entries usually means: the first known source whose pattern occurs
// in it (letters compared without regard to case), else the first fallback word it contains,
// else a sentence that names it. Every source gets one.
Explanation explain_source(std::string_view source);

// What a crash of this kind means; a core dump is explained by its source.
Explanation crash_explanation(platform::CrashKind kind, std::string_view source);

// The level labels: 1 critical … 5 verbose. Other levels are "Unknown", or "Error" for a crash.
Explanation level_label(int level, bool crash = false);

}  // namespace tavro::diagnostics
