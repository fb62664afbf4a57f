#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavro::cli {

// What a command takes: its flags and how many plain arguments.
struct CommandSpec {
  std::string_view name;
  std::string_view synopsis;  // "dupes DIR [--json] [--all]"
  std::string_view summary;   // one line for the command list
  std::string_view details;   // the rest of the command's help
  std::vector<std::string_view> flags;
  std::size_t min_args = 0;
  std::size_t max_args = 0;
};

const std::vector<CommandSpec>& commands();

struct Invocation {
  const CommandSpec* command = nullptr;  // null: the program's own help
  bool help = false;
  std::set<std::string, std::less<>> flags;
  std::vector<std::string> args;

  bool has(std::string_view flag) const { return flags.contains(flag); }
};

// "tavro-cli --help", "help [COMMAND]", "COMMAND --help" and "COMMAND [flags] [args]". A wrong
// command, flag or argument count fails with the reason.
Result<Invocation> parse_arguments(const std::vector<std::string>& argv);

// The program's help (every command), or one command's.
std::string program_help();
std::string command_help(const CommandSpec& command);

}  // namespace tavro::cli
