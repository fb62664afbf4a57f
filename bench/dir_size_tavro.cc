// Tavro's folder-size walk over one folder, for bench/dir_size.mjs: prints the byte total.
//
//   dir_size_tavro <folder>
#include <cstdio>

#include "scan/size.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::printf("%lld\n", static_cast<long long>(tavro::scan::dir_size(argv[1])));
  return 0;
}
