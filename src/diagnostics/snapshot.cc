/*
 * Records labelled readings of processor, memory, disk and process count and reports the
 * difference between two of them. Capturing appends to snapshots_ and replaces last_cpu_,
 * comparing reads snapshots_, and both hold mutex_ meanwhile. The processor load is a difference
 * between two captures, so it depends on when the previous one ran. boost_preview stands apart
 * from that state: it reads the process list afresh and lists the largest programs a user could
 * close.
 */
#include "diagnostics/snapshot.h"

#include <algorithm>

#include "base/local_time.h"
#include "base/rounding.h"
#include "base/text.h"
#include "storage/thresholds.h"

namespace tavro::diagnostics {

// A reading that fails is stored as 0 instead of being left out, so compare_snapshots finds the
// same keys in every snapshot.
Json SnapshotStore::capture_metrics_snapshot(const std::string& label) {
  Json snap = Json::object();
  snap["ts"] = format_datetime(clock_.local_now());
  snap["label"] = label.empty() ? "snapshot" : label;
  std::lock_guard lock(mutex_);
  // The load since the previous reading, without waiting for a new one.
  std::int64_t cpu = 0;
  if (auto times = metrics_.read_cpu_times()) {
    const platform::CpuTimes now = times->total;
    const platform::CpuTimes before = last_cpu_.value_or(platform::CpuTimes{});
    const double total = double(now.total - before.total);
    // With total going from 1000 to 1400 and idle from 700 to 1000, 400 units passed, 300 of them
    // idle: 25. When the total has not grown, the load stays 0 and nothing is divided by zero.
    if (now.total > before.total) cpu = round_whole(100.0 * (total - double(now.idle - before.idle)) / total);
    last_cpu_ = now;
  }
  snap["cpu_pct"] = cpu;
  auto memory = metrics_.read_memory();
  snap["ram_pct"] = memory ? round_whole(memory->load_pct) : 0;
  snap["ram_used_mb"] = memory ? static_cast<std::int64_t>(memory->used_bytes / 1048576) : 0;
  auto disk = probe_.disk_usage(probe_.system_drive());
  snap["disk_free_gb"] = disk ? round1(double(disk->free_bytes) / double(storage::GB)) : 0.0;
  auto processes = probe_.list_processes();
  snap["proc_count"] = processes ? processes->size() : 0;
  snapshots_.push_back(snap);
  while (snapshots_.size() > KEEP) snapshots_.pop_front();
  return {{"ok", true}, {"snapshot", snap}};
}

Json SnapshotStore::compare_snapshots(const std::string& before_label, const std::string& after_label) const {
  std::lock_guard lock(mutex_);
  if (snapshots_.size() < 2) return {{"ok", false}, {"msg", "Need at least two snapshots."}};
  // These pointers go into the deque and hold good while the lock is kept; the reply copies both
  // snapshots before it is released.
  const Json* before = &snapshots_[snapshots_.size() - 2];
  const Json* after = &snapshots_.back();
  // One label alone is not enough: unless both are given, the two latest snapshots are compared.
  if (!before_label.empty() && !after_label.empty()) {
    // Searches from the back, so of several snapshots with one label the latest is taken.
    auto newest = [&](const std::string& label) -> const Json* {
      for (auto it = snapshots_.rbegin(); it != snapshots_.rend(); ++it)
        if ((*it)["label"] == label) return &*it;
      return nullptr;
    };
    before = newest(before_label);
    after = newest(after_label);
    if (!before || !after) return {{"ok", false}, {"msg", "Snapshot not found."}};
  }
  Json delta = Json::object();
  for (const char* key : {"cpu_pct", "ram_pct", "ram_used_mb", "proc_count"})
    delta[key] = (*after)[key].get<std::int64_t>() - (*before)[key].get<std::int64_t>();
  // Rounded once more, because subtracting one-decimal doubles can leave a tail: 50.3 - 50.1 is
  // not exactly 0.2.
  delta["disk_free_gb"] = round1((*after)["disk_free_gb"].get<double>() - (*before)["disk_free_gb"].get<double>());
  // Keep the keys in the snapshot's own order.
  Json ordered = {{"cpu_pct", delta["cpu_pct"]}, {"ram_pct", delta["ram_pct"]}, {"ram_used_mb", delta["ram_used_mb"]},
                  {"disk_free_gb", delta["disk_free_gb"]}, {"proc_count", delta["proc_count"]}};
  return {{"ok", true}, {"before", *before}, {"after", *after}, {"delta", ordered}};
}

Json boost_preview(const platform::SystemProbe& probe, int own_pid, const ProtectedKeywords& keywords) {
  const std::vector<std::string> protect = keywords ? keywords() : std::vector<std::string>{};
  struct Candidate {
    int pid;
    std::string name;
    std::int64_t mem_mb;
  };
  std::vector<Candidate> found;
  if (auto processes = probe.list_processes()) {
    for (const auto& p : *processes) {
      if (p.name.empty() || p.pid == own_pid) continue;
      const std::string lower = ascii_lower(p.name);
      if (lower == "tavro" || lower == "tavro.exe") continue;
      // A keyword matches anywhere in the name: "sql" protects "mysqld". An empty one is skipped,
      // since it would match every name.
      if (std::any_of(protect.begin(), protect.end(),
                      [&](const std::string& k) { return !k.empty() && lower.find(k) != std::string::npos; }))
        continue;
      const std::int64_t mb = p.resident_bytes / 1048576;
      if (mb >= storage::PROCESS_RAM_HIGH_MB) found.push_back({p.pid, p.name, mb});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.mem_mb > b.mem_mb; });
  Json candidates = Json::array();
  for (const auto& c : found) {
    // Cut after the sort, so the ten largest remain.
    if (candidates.size() >= 10) break;
    candidates.push_back({{"pid", c.pid}, {"name", c.name}, {"mem_mb", c.mem_mb}});
  }
  return {{"ok", true}, {"candidates", candidates},
          {"note", "Boost never closes anything automatically — review the list first."}};
}

}  // namespace tavro::diagnostics
