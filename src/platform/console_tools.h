#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_runner.h"

namespace tavro::platform {

// Windows process-creation flag that keeps a console tool from flashing a console window.
inline constexpr std::uint32_t CREATE_NO_WINDOW = 0x08000000;

// The console tools that get CREATE_NO_WINDOW, each bare and with ".exe" (compared in lower case).
extern const std::array<std::string_view, 24> CONSOLE_TOOLS;

// Lower-case name after the last "\" or "/" of the first list element; "" for an empty list.
std::string program_base_name(const std::vector<std::string>& args);
// The same for one command-line text: the text up to the first white space (leading white space
// skipped, quotes not treated specially).
std::string program_base_name(std::string_view command_line);

bool is_console_tool(std::string_view base_name);

// The options a program is started with: on Windows a known console tool gets CREATE_NO_WINDOW
// unless the caller passed non-zero creation flags of its own; elsewhere options stay unchanged.
RunOptions apply_console_window_rule(const RunOptions& options, const std::vector<std::string>& args,
                                     bool on_windows);

}  // namespace tavro::platform
