// Median time of the prompt's memory block (recall_for_prompt) over 500 stored facts in a real
// database file, beside the peer of reading every stored fact in one query (list_memory of 500).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "assistant/user_memory.h"
#include "platform/linux/linux_platform.h"
#include "storage/database.h"

namespace {

namespace fs = std::filesystem;

// Partly orders its own copy, enough to put the right value at the middle index. For 200 samples
// that is index 100, the upper of the two middle values, with no averaging.
double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Times one call of f. The callers below discard their result inside f, so freeing it is part of
// the time.
template <class F>
double once_us(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  // The random suffix keeps runs from sharing a database file.
  const fs::path dir = fs::temp_directory_path() / ("tavro-bench-memory-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  int status = 0;
  {
    tavro::platform::LinuxPlatform linux_platform;
    tavro::platform::Platform& os = linux_platform.services();
    auto db = tavro::storage::Database::open(dir / "bench.db", os.clock, os.random);
    if (!db) {
      std::printf("cannot open the database: %s\n", db.error().message.c_str());
      return 1;
    }
    tavro::assistant::UserMemory memory(*db);
    std::mt19937 rng(20260314);
    const char* const KINDS[] = {"user plays game number ", "user uses app number ", "user prefers setting number ",
                                 "user's laptop has part number "};
    // The number i makes each text different. About a third of the facts are "explicit", and the
    // last argument runs from 0.3 to 0.9 in steps of 0.1: a remainder of 4 gives 0.7.
    for (int i = 0; i < 500; ++i) {
      const bool stated = rng() % 3 == 0;
      (void)memory.remember(KINDS[rng() % 4] + std::to_string(i), std::nullopt, stated ? "explicit" : "observed",
                            0.3 + 0.1 * double(rng() % 7));
    }
    std::printf("facts stored: %lld\n", static_cast<long long>(*memory.count()));
    std::vector<double> ours, peer;
    // Both sides are sampled in each round, so a slow spell of the machine touches both.
    for (int round = 0; round < 200; ++round) {
      ours.push_back(once_us([&] { (void)memory.recall_for_prompt(); }));
      peer.push_back(once_us([&] { (void)db->list_memory(500); }));
    }
    const double o = median(ours), p = median(peer);
    std::printf("recall_for_prompt median: %.1f us (limit 1000 us)\n", o);
    std::printf("peer (list all 500 facts) median: %.1f us; ratio ours/peer: %.2f\n", p, o / p);
    std::printf("block:\n%s\n", memory.recall_for_prompt()->c_str());
    // Kept in status instead of returned here, so that the folder is still removed.
    status = o < 1000.0 ? 0 : 1;
  }
  // The database object is destroyed at the brace above, before its folder is deleted.
  fs::remove_all(dir);
  return status;
}
