#pragma once

namespace tavro::platform {

enum class Stream { output, error };

// Whether the stream goes to a terminal (a progress bar is drawn only there).
bool is_terminal(Stream stream);

// The terminal's width in columns; 80 when it cannot be told.
int terminal_columns(Stream stream);

}  // namespace tavro::platform
