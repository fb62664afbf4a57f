/*
 * Adds up the CPU share and resident memory of one process and its descendants, found by following
 * parent links in a fresh listing. Only that group goes to the tracker, which holds its CPU times
 * until the next read, so a process counts with a share of 0 when first seen.
 */
#include "monitor/hud_own_usage.h"

#include <unordered_map>

#include "base/rounding.h"

namespace tavro::monitor {

Json OwnUsage::read(std::chrono::steady_clock::time_point now) {
  const int self = stats_.own_pid();
  if (self <= 0) return Json{{"ok", false}, {"error", "This system does not tell Tavro its own process."}};
  auto listed = stats_.list_processes();
  if (!listed) return Json{{"ok", false}, {"error", listed.error().message}};

  // Tavro's process and all that descend from it.
  std::unordered_map<int, int> parent;
  parent.reserve(listed->size());
  for (const auto& p : *listed) parent[p.pid] = p.parent_pid;
  const auto ours = [&](int pid) {
    // The hop limit ends the walk if parent links form a loop, as reused pids can make them. A
    // process more than 63 links below its ancestor is not counted.
    for (int hops = 0; pid > 0 && hops < 64; ++hops) {
      if (pid == self) return true;
      const auto it = parent.find(pid);
      if (it == parent.end()) return false;
      pid = it->second;
    }
    return false;
  };
  std::vector<platform::ProcessSample> mine;
  for (auto& p : *listed)
    if (ours(p.pid)) mine.push_back(std::move(p));
  const std::vector<double> shares = tracker_.measure(mine, now);

  double cpu = 0.0;
  double mem = 0.0;
  Json rows = Json::array();
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const double mb = static_cast<double>(mine[i].resident_bytes.value_or(0)) / 1e6;
    // Totals add the unrounded figures, so they can differ slightly from the sum of the rows.
    cpu += shares[i];
    mem += mb;
    Json row{{"pid", mine[i].pid}, {"name", hud_process_name(mine[i].name)}, {"cpu_pct", round_to(shares[i], 2)},
             {"mem_mb", round1(mb)}};
    if (mine[i].pid == self)
      rows.insert(rows.begin(), std::move(row));
    else
      rows.push_back(std::move(row));
  }
  return Json{{"ok", true}, {"cpu_pct", round_to(cpu, 2)}, {"mem_mb", round1(mem)}, {"processes", std::move(rows)}};
}

}  // namespace tavro::monitor
