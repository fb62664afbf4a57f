#pragma once

// The pattern type lives in base so that the diagnostics can use it too.
#include "base/regex.h"

namespace tavro::assistant {
using tavro::Regex;
}  // namespace tavro::assistant
