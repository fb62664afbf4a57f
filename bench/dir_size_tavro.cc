// The in-process time of the folder-size walk that `tavro-cli size` runs, for bench/dir_size.mjs:
// repeated on a warm cache, without the process start. Prints "walk <ms> bytes <total>" (the
// median time).
//
//   dir_size_tavro <folder> [runs, default 15]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scan/size.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [runs]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  std::vector<double> times;
  std::int64_t bytes = 0;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    bytes = tavro::scan::dir_size(argv[1]);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("walk %.2f bytes %lld\n", times[times.size() / 2], static_cast<long long>(bytes));
  return 0;
}
