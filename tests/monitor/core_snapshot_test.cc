/*
 * Checks the calculations behind the per-core view: statistics over core loads, thousands
 * grouping, counter rates and the advice drawn from them. Every function gets its input as
 * arguments, and rates_between is even handed the previous reading, so no order of calls matters.
 * In the hint tests the result of core_stats goes into core_hints together with the core count,
 * the context-switch rate and the frequency entries, and a grouped rate shows up in the hint text.
 */
#include "monitor/core_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::monitor {
namespace {

using namespace std::chrono_literals;

TEST(CoreStats, PopulationFigures) {
  // The mean is 200 / 4 = 50 and the squared deviations add up to 5000. Divided by 4 that is 1250;
  // dividing by 3 would give about 1667.
  const CoreStats s = core_stats({100.0, 0.0, 50.0, 50.0});
  EXPECT_DOUBLE_EQ(s.mean, 50.0);
  EXPECT_DOUBLE_EQ(s.stddev, std::sqrt(1250.0));  // population, not sample, variance
  EXPECT_DOUBLE_EQ(s.highest, 100.0);
  EXPECT_DOUBLE_EQ(s.lowest, 0.0);
  // An empty list has to give zeros; a division by its size would give NaN, which fails the
  // comparison too.
  const CoreStats empty = core_stats({});
  EXPECT_EQ(empty.mean + empty.stddev + empty.highest + empty.lowest, 0.0);
}

TEST(WithThousands, GroupsOfThree) {
  // 999 and 1000 stand on either side of the first comma, and -1234 shows that the sign does not
  // count as a digit when grouping.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {50000, "50,000"}, {1234567, "1,234,567"}, {-1234, "-1,234"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(with_thousands(value), text) << value;
}

TEST(Rates, PerSecondSinceThePreviousReading) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  const CounterReading first{{1000, 400}, t0};
  // Without an earlier reading the rate is 0, not the running total of the counter.
  EXPECT_EQ(rates_between(std::nullopt, first).ctx_switches_per_sec, 0);
  // Over 2 s the counters grew by 10000 and 2000, which gives 5000 and 1000 per second.
  const Rates r = rates_between(first, {{11000, 2400}, t0 + 2s});
  EXPECT_EQ(r.ctx_switches_per_sec, 5000);
  EXPECT_EQ(r.interrupts_per_sec, 1000);
  // A reset counter gives 0; no elapsed time counts as 1 ms.
  EXPECT_EQ(rates_between(first, {{10, 401}, t0 + 1s}).ctx_switches_per_sec, 0);
  // Five switches over the 1 ms floor: 5 / 0.001 = 5000.
  EXPECT_EQ(rates_between(first, {{1005, 400}, t0}).ctx_switches_per_sec, 5000);
  // 2.5 per second is a tie and goes to 2.
  EXPECT_EQ(rates_between(first, {{1005, 400}, t0 + 2s}).ctx_switches_per_sec, 2);
}

// "severity:" and the first 12 characters of each hint, enough to tell them apart.
std::vector<std::string> hint_keys(const OrderedJson& hints) {
  std::vector<std::string> out;
  for (const auto& h : hints) out.push_back(h["severity"].get<std::string>() + ":" + h["en"].get<std::string>().substr(0, 12));
  return out;
}

TEST(CoreHints, Conditions) {
  // The slow entries run at 33% and 40% of their maximum, the fast one at about 97%.
  const std::vector<FreqEntry> slow{{1000, 0, 3000}, {1200, 0, 3000}};
  const std::vector<FreqEntry> fast{{2900, 0, 3000}};
  struct Case {
    std::vector<double> per_core;
    std::int64_t ctx_rate;
    std::vector<FreqEntry> freqs;
    std::vector<std::string> expected;
  };
  // Neighbouring cases bracket each condition: a mean load of 80 against 79, a switch rate of
  // 50000 against 49999, and a mean load of 50 against 49 for the slow-clock hint. A maximum
  // frequency of 0 gives no hint. The last case shows that hints add up, in a fixed order: load,
  // switches, clock.
  const Case cases[] = {
      {{100, 0, 0, 0}, 0, {}, {"info:One core is "}},
      {{94, 0, 0, 0}, 0, {}, {}},
      {{100}, 0, {}, {"warn:All cores ar"}},  // one busy core is all cores, never the single-thread case
      {{85, 90, 80, 95}, 0, {}, {"warn:All cores ar"}},
      {{80, 80}, 0, {}, {"warn:All cores ar"}},
      {{79, 79}, 0, {}, {}},
      {{10, 10}, 50000, {}, {"warn:Very high co"}},
      {{10, 10}, 49999, {}, {}},
      {{50, 50}, 0, slow, {"warn:CPU is runni"}},
      {{49, 49}, 0, slow, {}},
      {{50, 50}, 0, fast, {}},
      {{50, 50}, 0, {{0, 0, 0}}, {}},
      {{100, 100, 100, 100}, 60000, slow, {"warn:All cores ar", "warn:Very high co", "warn:CPU is runni"}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const OrderedJson hints = core_hints(c.per_core.size(), core_stats(c.per_core), c.ctx_rate, c.freqs);
    EXPECT_EQ(hint_keys(hints), c.expected) << "case " << i;
  }
}

TEST(CoreHints, TextsAndRateFormatting) {
  const OrderedJson hints = core_hints(2, core_stats({10, 10}), 1234567, {});
  const OrderedJson expected = OrderedJson::parse(R"([{"en":"Very high context-switch rate (1,234,567/s). Often caused by driver churn, aggressive antivirus, or many small I/O requests.","ja":"コンテキストスイッチが非常に多い（1,234,567/秒）。ドライバやアンチウイルス、I/O過多が原因のことが多いです。","severity":"warn"}])");
  EXPECT_EQ(hints.dump(), expected.dump());
  // A mean of 50 is too low for the all-cores hint, and the empty frequency list rules out the
  // clock hint, so only the single-core one is left.
  const OrderedJson single = core_hints(2, core_stats({100, 0}), 0, {});
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0]["en"],
            "One core is pinned near 100% while others are idle — a single-threaded workload is the bottleneck. Closing "
            "other apps won't help; it's the app itself.");
  EXPECT_EQ(single[0]["ja"], "1コアが100%近くで他はアイドル状態 — シングルスレッド処理がボトルネックです。他のアプリを閉じても改善しません。");
  // A mean of 90 brings the load hint, and 1000 of 4000 is 25% of the maximum, which adds the
  // clock hint after it.
  const OrderedJson busy = core_hints(2, core_stats({90, 90}), 0, {{1000, 0, 4000}});
  ASSERT_EQ(busy.size(), 2u);
  EXPECT_EQ(busy[0]["en"],
            "All cores are heavily loaded — the PC is compute-bound. Expect fan noise and heat; cleaning temp files won't "
            "change this.");
  EXPECT_EQ(busy[0]["ja"], "全コアが高負荷 — 計算能力が限界です。発熱・ファン音が増え、一時ファイル削除では改善しません。");
  EXPECT_EQ(busy[1]["en"],
            "CPU is running well below its max frequency under load — likely thermal throttling or a battery-saver power "
            "plan.");
  EXPECT_EQ(busy[1]["ja"], "負荷があるのに最大クロックの半分以下で動作中 — 熱によるスロットリングか省電力プランの可能性があります。");
}

}  // namespace
}  // namespace tavro::monitor
