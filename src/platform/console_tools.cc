/*
 * Decides whether a program about to start needs the flag that suppresses its console window. The
 * program is reduced to a lower-case base name, which is looked up in a fixed list, and a match
 * sets the flag on a copy of the caller's options.
 */
#include "platform/console_tools.h"

#include <algorithm>

#include "base/text.h"

namespace tavro::platform {

const std::array<std::string_view, 24> CONSOLE_TOOLS = {
    "powershell", "powershell.exe", "pwsh",       "pwsh.exe",       "cmd",      "cmd.exe",
    "powercfg",   "powercfg.exe",   "wmic",       "wmic.exe",       "netsh",    "netsh.exe",
    "tasklist",   "tasklist.exe",   "taskkill",   "taskkill.exe",   "reg",      "reg.exe",
    "sc",         "sc.exe",         "ipconfig",   "ipconfig.exe",   "systeminfo", "systeminfo.exe",
};

namespace {

constexpr std::string_view WHITE_SPACE = " \t\n\v\f\r";

// Both separators count on every system: a Windows path may reach us on Linux and the other way.
std::string base_name_of(std::string_view program) {
  const auto slash = program.find_last_of("\\/");
  // A path ending in a separator leaves an empty name, which matches no tool.
  if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
  return ascii_lower(program);
}

}  // namespace

std::string program_base_name(const std::vector<std::string>& args) {
  if (args.empty()) return "";
  return base_name_of(args.front());
}

std::string program_base_name(std::string_view command_line) {
  const auto start = command_line.find_first_not_of(WHITE_SPACE);
  if (start == std::string_view::npos) return "";
  command_line.remove_prefix(start);
  // Without further white space the whole rest is the program. Quotes do not hold a path together:
  // "C:\Program Files\x.exe" is cut after Program and yields "program".
  return base_name_of(command_line.substr(0, command_line.find_first_of(WHITE_SPACE)));
}

bool is_console_tool(std::string_view base_name) {
  const std::string lower = ascii_lower(base_name);
  // The whole name must match, so "cmd.exe" is found but "cmd.com" is not.
  return std::ranges::find(CONSOLE_TOOLS, std::string_view(lower)) != CONSOLE_TOOLS.end();
}

RunOptions apply_console_window_rule(const RunOptions& options, const std::vector<std::string>& args,
                                     bool on_windows) {
  RunOptions result = options;
  if (!on_windows) return result;
  // Absent flags and an explicit 0 are treated alike; any other value stays exactly as the caller
  // set it.
  if (options.creation_flags.value_or(0) != 0) return result;
  if (!is_console_tool(program_base_name(args))) return result;
  result.creation_flags = CREATE_NO_WINDOW;
  return result;
}

}  // namespace tavro::platform
