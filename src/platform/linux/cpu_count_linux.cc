#include <sched.h>

#include <thread>

#include "platform/cpu_count.h"

namespace tavro::platform {

unsigned usable_processors() {
  // hardware_concurrency counts the machine's processors, not the ones this process may use.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all == 0 ? 1u : all;
}

}  // namespace tavro::platform
