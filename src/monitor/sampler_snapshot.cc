// The per-core breakdown of the sampler.
#include <algorithm>
#include <exception>

#include "base/rounding.h"
#include "monitor/sampler.h"

namespace tavro::monitor {

namespace {

constexpr std::chrono::milliseconds BLOCKING_READ{100};

bool all_zero(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; });
}

}  // namespace

// Prefers the shared reading and blocks for a measurement of its own only when that reading is
// empty or all zeros. The result can still be empty or all zeros when measuring brings nothing
// better.
std::vector<double> Sampler::usable_per_core() {
  std::vector<double> per_core = cpu_.per_core();
  if (!per_core.empty() && !all_zero(per_core)) return per_core;
  // No usable shared reading (just started, or nothing measured yet): measure briefly instead.
  const auto measured = cpu_.blocking_per_core(BLOCKING_READ, sleep_);
  // A failed measurement hands back the shared reading as it was and stores nothing.
  if (!measured) return per_core;
  if (!measured->empty()) per_core = *measured;
  // The mean is computed from the same values it is stored with, so the two agree.
  cpu_.store(core_stats(per_core).mean, per_core);
  return per_core;
}

// Rates cover the span since the previous successful reading, whichever call took it. The lock
// spans both the comparison and the replacement, so two callers never compare against the same
// earlier reading.
Rates Sampler::measure_rates() {
  const auto counters = source_.read_system_counters();
  // A failed read leaves previous_counters_ alone, so the next successful call covers the longer
  // span.
  if (!counters) return {};
  const CounterReading current{*counters, clock_.steady_now()};
  std::lock_guard lock(counters_mutex_);
  const Rates rates = rates_between(previous_counters_, current);
  previous_counters_ = current;
  return rates;
}

OrderedJson Sampler::cpu_core_snapshot() {
  try {
    return snapshot();
  } catch (const std::exception& e) {
    OrderedJson failed = OrderedJson::object();
    failed["ok"] = false;
    failed["error"] = e.what();
    return failed;
  }
}

OrderedJson Sampler::snapshot() {
  const std::vector<double> per_core = usable_per_core();
  // The readings come first because their number stands in for an unknown logical count, which in
  // turn stands in for an unknown physical one: 8 readings with neither count known give 8 and 8.
  const int logical = source_.logical_cores().value_or(static_cast<int>(per_core.size()));
  const int physical = source_.physical_cores().value_or(logical);
  const std::vector<FreqEntry> freqs = freqs_.get(logical);
  const Rates rates = measure_rates();
  // Statistics and hints work on the unrounded values; rounding happens only as figures enter the
  // JSON.
  const CoreStats stats = core_stats(per_core);

  OrderedJson out = OrderedJson::object();
  out["ok"] = true;
  OrderedJson shares = OrderedJson::array();
  for (double v : per_core) shares.push_back(round_whole(v));
  out["per_core_pct"] = std::move(shares);
  out["cores_physical"] = physical;
  out["cores_logical"] = logical;
  out["avg_pct"] = round_whole(stats.mean);
  out["max_core_pct"] = round_whole(stats.highest);
  out["min_core_pct"] = round_whole(stats.lowest);
  out["imbalance_stddev"] = round1(stats.stddev);
  out["freqs"] = freqs_json(freqs);
  out["ctx_switches_per_sec"] = rates.ctx_switches_per_sec;
  out["interrupts_per_sec"] = rates.interrupts_per_sec;
  out["hints"] = core_hints(per_core.size(), stats, rates.ctx_switches_per_sec, freqs);
  return out;
}

}  // namespace tavro::monitor
