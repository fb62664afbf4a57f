#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavro::app {

struct CommandLine {
  bool browser_mode = false;  // serve the page on the loopback address instead of a window
  int port = 0;               // 0: any free port
  bool help = false;
  bool version = false;
};

// Accepts --browser, --browser=PORT, --help and --version.
Result<CommandLine> parse_command_line(const std::vector<std::string>& args);

inline constexpr const char* USAGE =
    "Usage: tavro [--browser[=PORT]] [--help] [--version]\n"
    "  --browser[=PORT]  serve Tavro to your web browser on 127.0.0.1 (any free port unless given)\n";

}  // namespace tavro::app
