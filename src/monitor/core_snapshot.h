#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/metrics_source.h"

namespace tavro::monitor {

// Whole MHz, 0 where the system gives nothing.
struct FreqEntry {
  std::int64_t current_mhz = 0;
  std::int64_t min_mhz = 0;
  std::int64_t max_mhz = 0;
};

FreqEntry freq_entry(const platform::CpuFrequency& f);
OrderedJson freqs_json(const std::vector<FreqEntry>& freqs);

// Population statistics of the per-core shares; all 0 for an empty list.
struct CoreStats {
  double mean = 0.0;
  double stddev = 0.0;
  double highest = 0.0;
  double lowest = 0.0;
};

CoreStats core_stats(const std::vector<double>& per_core);

struct CounterReading {
  platform::SystemCounters counters;
  std::chrono::steady_clock::time_point time;
};

struct Rates {
  std::int64_t ctx_switches_per_sec = 0;
  std::int64_t interrupts_per_sec = 0;
};

// Per-second rates since `previous`; 0 without one. The interval is at least 1 ms and a counter
// that went backwards gives 0.
Rates rates_between(const std::optional<CounterReading>& previous, const CounterReading& current);

// 1234567 -> "1,234,567".
std::string with_thousands(std::int64_t value);

// Plain-language hints (en, ja, severity "info" or "warn") on how the load is spread.
OrderedJson core_hints(std::size_t cores, const CoreStats& stats, std::int64_t ctx_rate, const std::vector<FreqEntry>& freqs);

}  // namespace tavro::monitor
