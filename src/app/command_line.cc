/*
 * Folds the arguments from left to right into one set of options and fails at the first one it
 * does not accept.
 */
#include "app/command_line.h"

#include <charconv>

namespace tavro::app {

Result<CommandLine> parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (a == "--browser") {
      cl.browser_mode = true;
    } else if (a.starts_with("--browser=")) {
      const std::string_view digits = std::string_view(a).substr(10);
      int port = -1;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
      // from_chars stops at the first character that does not fit, so the end check refuses "80x";
      // an empty number fails in `ec`, and "-1" fails on the range.
      if (ec != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535)
        return fail("Not a port number: " + std::string(digits));
      cl.browser_mode = true;
      cl.port = port;
    } else {
      return fail("Unknown option: " + a);
    }
  }
  return cl;
}

}  // namespace tavro::app
