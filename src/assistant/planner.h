#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "platform/random.h"

namespace tavro::assistant {

inline constexpr const char* PENDING = "pending";
inline constexpr const char* RUNNING = "running";
inline constexpr const char* DONE = "done";
inline constexpr const char* FAILED = "failed";
inline constexpr const char* SKIPPED = "skipped";

// The pieces of a compound request ("close Notepad, then open Calculator"), trimmed, empty ones
// dropped. A comma alone does not separate; " and " only does before an action word, and not
// after "find", "search" or "locate" ("search and open budget" is one request).
std::vector<std::string> split_steps(std::string_view message);
// True when the message splits into at least two pieces of which at least two ask for an action.
bool is_multi_step(std::string_view message);
// True when the text holds one of the action words as a whole word (any case).
bool has_action_word(std::string_view text);
// One step record per piece: idx, text, status "pending", result "".
Json build_plan(std::string_view message);
// Eight lower-case hexadecimal characters of a random UUID.
std::string new_plan_id(platform::Random& random);

}  // namespace tavro::assistant
