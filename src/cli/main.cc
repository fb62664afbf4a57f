// tavro-cli: the scan, the duplicate search, folder sizes and the scan history without a window.
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_log.h"
#include "cli/commands.h"

namespace {

using namespace tavro::cli;

int run(const std::vector<std::string>& argv) {
  auto inv = parse_arguments(argv);
  if (!inv) {
    // A wrong command line has its own status, 2, so that scripts can tell it from a command that
    // ran and failed.
    print_error(inv.error().message);
    std::fputs("Try \"tavro-cli --help\".\n", stderr);
    return EXIT_USAGE;
  }
  if (inv->help) {
    const std::string text = inv->command ? command_help(*inv->command) : program_help();
    std::fputs(text.c_str(), stdout);
    return EXIT_DONE;
  }
  const std::string_view name = inv->command->name;
  if (name == "dupes") return run_dupes(*inv);
  if (name == "size") return run_size(*inv);
  if (name == "scan") return run_scan(*inv);
  if (name == "history") return run_history(*inv);
  // Takes whatever name is left. parse_arguments lets only names of the command table through, so
  // a new row there needs its own line above, or it would run report.
  return run_report(*inv);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (...) {
    const std::string why = tavro::describe_current_exception();
    tavro::log_error("Unhandled: " + why);
    print_error(why);
    return EXIT_FAILED;
  }
}
