#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "platform/process_stats.h"

namespace tavro::monitor {

inline constexpr std::size_t HUD_TOP_PROCESSES = 4;
inline constexpr std::size_t HUD_NAME_CHARS = 22;

// CPU share of each process between two polls, in percent of one logical processor (so a busy
// multi-threaded process can pass 100). A process is measured from the poll in which it is first
// seen, so its first share is 0; so is the share of one whose CPU time is not available.
class ProcessCpuTracker {
 public:
  // One share per sample, in the same order. Processes missing from `samples` are forgotten.
  std::vector<double> measure(const std::vector<platform::ProcessSample>& samples,
                              std::chrono::steady_clock::time_point now);

 private:
  struct Seen {
    int pid = 0;
    std::uint64_t start_mark = 0;
    double cpu_seconds = 0.0;
    std::chrono::steady_clock::time_point at;
  };
  std::mutex mutex_;
  // By pid, as listings come; both kept from one poll to the next, so that a steady poll
  // allocates nothing per process.
  std::vector<Seen> last_;
  std::vector<Seen> next_;
};

// The first `chars` characters (code points) of a name, decoded as UTF-8 with invalid bytes
// replaced; "unknown" for an empty name.
std::string hud_process_name(std::string_view raw, std::size_t chars = HUD_NAME_CHARS);

// [{name, cpu, mem_mb}] of the busiest processes, busiest first (ties keep the listing order),
// leaving out those whose rounded share is 0.
Json top_processes(const std::vector<platform::ProcessSample>& samples, const std::vector<double>& shares,
                   std::size_t limit = HUD_TOP_PROCESSES);

}  // namespace tavro::monitor
