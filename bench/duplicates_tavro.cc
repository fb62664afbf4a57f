// The in-process time of the duplicate search that `tavro-cli dupes` runs, for
// bench/duplicates.mjs: the candidate walk and the grouping, repeated on a warm cache, without
// the process start. Prints "walk <ms> group <ms> total <ms>" (medians) and the group count.
//
//   duplicates_tavro <folder> [--all] [runs, default 15]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/duplicates.h"

namespace {

double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  const std::size_t n = xs.size();
  return n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [--all] [runs]\n", argv[0]);
    return 2;
  }
  bool all = false;
  int runs = 15;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--all") all = true;
    else runs = std::max(1, std::atoi(argv[i]));
  }
  using clock = std::chrono::steady_clock;
  const auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::vector<double> walk, group, total;
  std::size_t groups = 0;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = clock::now();
    // The limits of `tavro-cli dupes` (the full scan's) or of `dupes --all`.
    const auto candidates = all ? tavro::scan::collect_candidates(argv[1], SIZE_MAX, 1)
                                : tavro::scan::collect_candidates(argv[1], 1500, 50000);
    const auto t1 = clock::now();
    const auto found = tavro::scan::group_duplicates(candidates, {});
    const auto t2 = clock::now();
    if (!found) {
      std::fprintf(stderr, "duplicate search failed: %s\n", found.error().message.c_str());
      return 1;
    }
    groups = found->size();
    walk.push_back(ms(t1 - t0));
    group.push_back(ms(t2 - t1));
    total.push_back(ms(t2 - t0));
  }
  std::printf("walk %.2f group %.2f total %.2f groups %zu\n", median(walk), median(group), median(total), groups);
  return 0;
}
