#pragma once

#include <string>

#include "cli/cli_args.h"

namespace tavro::cli {

// Exit statuses of the command line.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// Each command prints its outcome on standard output and its failure on standard error, and
// returns the exit status.
int run_dupes(const Invocation& inv);
int run_size(const Invocation& inv);
int run_scan(const Invocation& inv);
int run_history(const Invocation& inv);
int run_report(const Invocation& inv);

// "tavro-cli: <message>" on standard error.
void print_error(const std::string& message);
// The text on standard output, as it is.
void write_out(const std::string& text);

}  // namespace tavro::cli
