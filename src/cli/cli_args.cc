/*
 * Turns the command line into an Invocation and writes the help texts, both driven by one static
 * table of commands. parse_arguments finds the table row for the first word, sorts the other words
 * into flags and plain arguments, and checks them against that row. The Invocation points into the
 * table, which is built on the first call and lives until the program ends, so the pointer stays
 * valid.
 */
#include "cli/cli_args.h"

#include <algorithm>

namespace tavro::cli {

const std::vector<CommandSpec>& commands() {
  // The two numbers closing each row are the least and the most plain arguments: report has 0 and
  // 1, since its ID may be left out.
  static const std::vector<CommandSpec> table = {
      {"scan", "scan [--quick] [--json]", "run the full scan, as the Scan page does",
       "Runs the scan headless with the same job, history entry and report as the window. A progress\n"
       "bar is drawn when standard error is a terminal. Prints the score, its label, the summary and\n"
       "the report's path; fails with \"already scanning\" while another scan runs.\n"
       "  --quick  leave out the duplicate search of Downloads\n"
       "  --json   print the scan's outcome as JSON\n",
       {"--quick", "--json"}, 0, 0},
      {"dupes", "dupes DIR [--json] [--all]", "print the duplicate files below a folder",
       "Groups files below DIR with equal content, by the scan's rules: the first 1500 files of at\n"
       "least 50000 bytes; tool folders (.git, node_modules and the like) and links left out. Prints\n"
       "each group's paths one per line, groups separated by an empty line, the group that frees\n"
       "the most first.\n"
       "  --all   every file of at least 1 byte, with no cap on their number\n"
       "  --json  print the groups as JSON\n",
       {"--json", "--all"}, 1, 1},
      {"size", "size DIR [--json]", "print the size of a folder",
       "Prints the bytes of the regular files below DIR as the scan measures them (links are neither\n"
       "counted nor entered), the same in words, and the folder.\n"
       "  --json  print them as JSON\n",
       {"--json"}, 1, 1},
      {"history", "history [--json]", "list the last 50 scans",
       "Lists the scans of the history, newest first: id, start, status, score and issues.\n"
       "  --json  print the rows as JSON\n",
       {"--json"}, 0, 0},
      {"report", "report [ID]", "print the path of a scan's report",
       "Prints the path of the report of the scan ID, or of the latest completed scan.\n", {}, 0, 1},
  };
  return table;
}

namespace {

const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& c : commands())
    if (c.name == name) return &c;
  return nullptr;
}

bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

}  // namespace

Result<Invocation> parse_arguments(const std::vector<std::string>& argv) {
  Invocation inv;
  // An empty command line counts as a request for help, and with command left null that means the
  // program's own help.
  if (argv.empty() || is_help(argv[0])) {
    inv.help = true;
    if (argv.size() > 1) return fail("--help takes no arguments");
    return inv;
  }
  if (argv[0] == "help") {
    inv.help = true;
    if (argv.size() > 2) return fail("help takes at most one command");
    // The assignment inside the condition keeps the row found, so "help size" leaves command at
    // the size row; null is an unknown name.
    if (argv.size() == 2 && !(inv.command = find_command(argv[1]))) return fail("unknown command \"" + argv[1] + "\"");
    return inv;
  }
  inv.command = find_command(argv[0]);
  if (!inv.command) return fail("unknown command \"" + argv[0] + "\"");
  const CommandSpec& spec = *inv.command;
  bool only_args = false;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    // Everything after the first "--" is a plain argument, so "dupes -- -old" searches a folder
    // named "-old". A second "--" is itself an argument.
    if (!only_args && a == "--") {
      only_args = true;
    } else if (!only_args && is_help(a)) {
      inv.help = true;
    } else if (!only_args && a.size() > 1 && a[0] == '-') {
      // Flags are compared whole, so "--json=1" is unknown. An unknown option fails even when
      // --help stands beside it, because help only sets a mark and the loop goes on.
      if (std::find(spec.flags.begin(), spec.flags.end(), a) == spec.flags.end())
        return fail(std::string(spec.name) + ": unknown option \"" + a + "\"");
      inv.flags.insert(a);
    } else {
      inv.args.push_back(a);
    }
  }
  // Help returns before the counts are checked, so "dupes --help" needs no folder.
  if (inv.help) return inv;
  // Naming DIR fits as long as dupes and size are the rows with a minimum above 0.
  if (inv.args.size() < spec.min_args) return fail(std::string(spec.name) + ": missing DIR");
  if (inv.args.size() > spec.max_args) return fail(std::string(spec.name) + ": too many arguments");
  return inv;
}

std::string program_help() {
  std::string text =
      "Usage: tavro-cli COMMAND [options]\n"
      "Tavro's scan, duplicate search, folder sizes and scan history, without a window.\n\nCommands:\n";
  for (const CommandSpec& c : commands()) {
    std::string line = "  " + std::string(c.synopsis);
    // Pads to column 32, or by two spaces after a longer synopsis: the scan line has 25 characters
    // and grows to 32.
    line.resize(std::max<std::size_t>(line.size() + 2, 32), ' ');
    text += line + std::string(c.summary) + "\n";
  }
  text +=
      "\n\"tavro-cli COMMAND --help\" tells more about a command. The data folder is Tavro's own\n"
      "(TAVRO_DATA_DIR when set). Exit status: 0 done, 1 failed, 2 wrong usage.\n";
  return text;
}

std::string command_help(const CommandSpec& command) {
  return "Usage: tavro-cli " + std::string(command.synopsis) + "\n" + std::string(command.summary) + ".\n\n" +
         std::string(command.details);
}

}  // namespace tavro::cli
