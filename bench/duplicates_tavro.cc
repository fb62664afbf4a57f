// Tavro's duplicate search over one folder, with the limits the full scan uses, for
// bench/duplicates.mjs. Prints each group's paths one per line, groups separated by a blank
// line (the layout jdupes prints, so both are read alike); the candidate count goes to stderr.
//
//   duplicates_tavro <folder>
#include <cstdio>
#include <iostream>
#include <string>

#include "scan/duplicates.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // The same steps and limits as SystemScanner::scan_duplicates in run_full_scan; the scanner
  // itself is not made, as it needs the whole platform only for the protected-path test.
  const auto candidates = tavro::scan::collect_candidates(argv[1], 1500, 50000);
  const auto groups = tavro::scan::group_duplicates(candidates, {});
  if (!groups) {
    std::fprintf(stderr, "duplicate search failed: %s\n", groups.error().message.c_str());
    return 1;
  }
  std::fprintf(stderr, "candidates %zu\n", candidates.size());
  std::string out;
  for (std::size_t g = 0; g < groups->size(); ++g) {
    if (g > 0) out += '\n';
    for (const auto& f : (*groups)[g].files) out += f.path + '\n';
  }
  std::cout << out;
  return 0;
}
