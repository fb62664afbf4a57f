/*
 * Turns per-core loads, clock readings and cumulative system counters into display figures and
 * plain-language hints. The functions keep no state between calls: rates_between gets the earlier
 * reading from its caller, and core_hints works on figures already derived, namely a CoreStats, a
 * context-switch rate and a list of FreqEntry. In those entries 0 stands for an unknown clock,
 * which the throttling check leaves out of its averages.
 */
#include "monitor/core_snapshot.h"

#include <algorithm>
#include <cmath>

#include "base/rounding.h"

namespace tavro::monitor {

namespace {

OrderedJson hint(const char* severity, std::string en, std::string ja) {
  OrderedJson record = OrderedJson::object();
  record["en"] = std::move(en);
  record["ja"] = std::move(ja);
  record["severity"] = severity;
  return record;
}

// Both counters become doubles before the subtraction, because an unsigned difference would wrap
// to a huge value when a counter restarts. Here it turns negative and is raised to 0. `seconds`
// must be above 0, which the floor in rates_between ensures.
double per_second(std::uint64_t before, std::uint64_t after, double seconds) {
  const double difference = static_cast<double>(after) - static_cast<double>(before);
  return std::max(0.0, difference / seconds);
}

// Running clearly below the top clock while busy points at throttling or a saving power plan.
bool runs_slow(const std::vector<FreqEntry>& freqs, double mean_load) {
  double current = 0.0;
  double maximum = 0.0;
  int currents = 0;
  int maxima = 0;
  // Current and maximum clocks are counted separately, so an entry lacking one figure still adds
  // the other. Currents of 1200 and 0 with maxima of 4000 and 4000 give 1200 / 4000 = 0.3, which
  // is below the 0.55 limit.
  for (const FreqEntry& f : freqs) {
    if (f.current_mhz != 0) {
      current += static_cast<double>(f.current_mhz);
      ++currents;
    }
    if (f.max_mhz != 0) {
      maximum += static_cast<double>(f.max_mhz);
      ++maxima;
    }
  }
  // With no figure of one kind there is no ratio, and the division below would be by zero.
  if (currents == 0 || maxima == 0) return false;
  return (current / currents) / (maximum / maxima) < 0.55 && mean_load >= 50;
}

}  // namespace

FreqEntry freq_entry(const platform::CpuFrequency& f) {
  return FreqEntry{round_whole(f.current_mhz), round_whole(f.min_mhz), round_whole(f.max_mhz)};
}

OrderedJson freqs_json(const std::vector<FreqEntry>& freqs) {
  OrderedJson out = OrderedJson::array();
  for (const FreqEntry& f : freqs) {
    OrderedJson entry = OrderedJson::object();
    entry["current_mhz"] = f.current_mhz;
    entry["min_mhz"] = f.min_mhz;
    entry["max_mhz"] = f.max_mhz;
    out.push_back(std::move(entry));
  }
  return out;
}

CoreStats core_stats(const std::vector<double>& per_core) {
  if (per_core.empty()) return {};
  CoreStats stats;
  double sum = 0.0;
  for (double v : per_core) sum += v;
  stats.mean = sum / static_cast<double>(per_core.size());
  double squares = 0.0;
  // Needs the finished mean, hence a second pass. Loads of 100, 0, 0 and 0 give a mean of 25,
  // squares of 7500 and a deviation of sqrt(1875), about 43.3.
  for (double v : per_core) squares += (v - stats.mean) * (v - stats.mean);
  stats.stddev = std::sqrt(squares / static_cast<double>(per_core.size()));
  stats.highest = *std::max_element(per_core.begin(), per_core.end());
  stats.lowest = *std::min_element(per_core.begin(), per_core.end());
  return stats;
}

Rates rates_between(const std::optional<CounterReading>& previous, const CounterReading& current) {
  if (!previous) return {};
  const double seconds =
      std::max(std::chrono::duration<double>(current.time - previous->time).count(), 0.001);
  return Rates{
      round_whole(per_second(previous->counters.context_switches, current.counters.context_switches, seconds)),
      round_whole(per_second(previous->counters.interrupts, current.counters.interrupts, seconds)),
  };
}

std::string with_thousands(std::int64_t value) {
  // Negating as unsigned also works for the smallest int64, whose positive counterpart does not
  // fit the signed type.
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  // The first group takes the digits left over from full threes, or three if none are, so the text
  // cannot begin with a comma: 7 digits give a lead of 1, 6 digits a lead of 3.
  const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, lead);
  for (std::size_t i = lead; i < digits.size(); i += 3) out.append(",").append(digits, i, 3);
  return value < 0 ? "-" + out : out;
}

// The rules are tested independently, so one call can return several hints or an empty array. The
// first two exclude each other through their deviation limits.
OrderedJson core_hints(std::size_t cores, const CoreStats& stats, std::int64_t ctx_rate, const std::vector<FreqEntry>& freqs) {
  OrderedJson hints = OrderedJson::array();
  if (stats.highest >= 95 && stats.stddev >= 25 && cores > 1) {
    hints.push_back(hint("info",
                         "One core is pinned near 100% while others are idle — a single-threaded workload is the "
                         "bottleneck. Closing other apps won't help; it's the app itself.",
                         "1コアが100%近くで他はアイドル状態 — シングルスレッド処理がボトルネックです。他のアプリを閉じても改善しません。"));
  }
  if (stats.mean >= 80 && stats.stddev < 15) {
    hints.push_back(hint("warn",
                         "All cores are heavily loaded — the PC is compute-bound. Expect fan noise and heat; cleaning "
                         "temp files won't change this.",
                         "全コアが高負荷 — 計算能力が限界です。発熱・ファン音が増え、一時ファイル削除では改善しません。"));
  }
  if (ctx_rate >= 50000) {
    const std::string rate = with_thousands(ctx_rate);
    hints.push_back(hint("warn",
                         "Very high context-switch rate (" + rate +
                             "/s). Often caused by driver churn, aggressive antivirus, or many small I/O requests.",
                         "コンテキストスイッチが非常に多い（" + rate + "/秒）。ドライバやアンチウイルス、I/O過多が原因のことが多いです。"));
  }
  if (runs_slow(freqs, stats.mean)) {
    hints.push_back(hint("warn",
                         "CPU is running well below its max frequency under load — likely thermal throttling or a "
                         "battery-saver power plan.",
                         "負荷があるのに最大クロックの半分以下で動作中 — 熱によるスロットリングか省電力プランの可能性があります。"));
  }
  return hints;
}

}  // namespace tavro::monitor
