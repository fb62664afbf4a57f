#pragma once

#include <string>

namespace tavro::platform {

// The stack of the last throw on this thread, one frame a line ("" when none was recorded).
std::string last_throw_stack();
// Frames as text, skipping the first `skip`.
std::string symbolize(void* const* frames, int count, int skip);
void record_throw_stack();

}  // namespace tavro::platform
