#pragma once

#include <chrono>

#include "base/json.h"
#include "monitor/hud_processes.h"
#include "platform/process_stats.h"

namespace tavro::monitor {

// What Tavro itself uses, so that the monitor section can show that its HUD keeps its cost low:
// the CPU share (since the previous reading, in percent of one core) and resident memory of
// Tavro's own process and of every process it started (its web processes).
class OwnUsage {
 public:
  explicit OwnUsage(const platform::ProcessStats& stats) : stats_(stats) {}

  // {ok: true, cpu_pct, mem_mb, processes: [{pid, name, cpu_pct, mem_mb}]} with Tavro's own
  // process first, or {ok: false, error}.
  Json read(std::chrono::steady_clock::time_point now);

 private:
  const platform::ProcessStats& stats_;
  ProcessCpuTracker tracker_;
};

}  // namespace tavro::monitor
