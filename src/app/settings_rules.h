#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace tavro::app {

// What a value of each setting the page may write must look like: its type, its range and its
// length. The rules mirror what the settings page offers, so a value the page can produce is
// always taken; anything else is refused before anything of the call is stored.
//
// The reason a value is refused ("Setting 'history_retention_days' must be a whole number from
// 1 to 3650."), or absent when it is fine. A key without a rule is not writable and has none.
std::optional<std::string> setting_value_problem(std::string_view key, const Json& value);

}  // namespace tavro::app
