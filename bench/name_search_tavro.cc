// The chat's name search (SystemQueries::search_files, as "find files named …" runs it) over
// $HOME, for bench/name_search.mjs. Prints the paths found, one per line; with --time N it runs
// the search N times in one process instead and prints "search <ms> results <count>" (median).
//
//   name_search_tavro <query> [--time N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assistant/queries.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  using namespace tavro;
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--time")) {
    std::fprintf(stderr, "usage: %s <query> [--time N]\n", argv[0]);
    return 2;
  }
  platform::LinuxPlatform linux_platform;
  platform::Platform& os = linux_platform.services();
  const auto roots = scan::ProtectedRoots::for_platform(os.env, os.folders);
  const assistant::SystemQueries queries(
      {os.env, os.folders, os.clock, linux_platform.probe(), linux_platform.network(), linux_platform.facts()}, roots);
  const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 1;
  std::vector<double> times;
  Json found;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    found = queries.search_files(argv[1]);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  if (found.contains("error")) {
    std::fprintf(stderr, "%s\n", found["error"].get<std::string>().c_str());
    return 1;
  }
  if (argc == 4) {
    std::sort(times.begin(), times.end());
    std::printf("search %.2f results %zu\n", times[times.size() / 2], found["results"].size());
    return 0;
  }
  std::string out;
  for (const Json& r : found["results"]) out += r["path"].get<std::string>() + "\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}
