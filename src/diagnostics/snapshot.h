#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/clock.h"
#include "platform/metrics_source.h"
#include "platform/system_probe.h"

namespace tavro::diagnostics {

// Labelled readings of a few system figures, kept in memory (the newest 20), and their comparison.
// Bridge calls and the schedule watch capture at the same time: one lock guards the list.
class SnapshotStore {
 public:
  static constexpr size_t KEEP = 20;

  SnapshotStore(const platform::MetricsSource& metrics, const platform::SystemProbe& probe, const platform::Clock& clock)
      : metrics_(metrics), probe_(probe), clock_(clock) {}

  Json capture_metrics_snapshot(const std::string& label);
  Json compare_snapshots(const std::string& before_label, const std::string& after_label) const;

 private:
  const platform::MetricsSource& metrics_;
  const platform::SystemProbe& probe_;
  const platform::Clock& clock_;
  mutable std::mutex mutex_;
  std::deque<Json> snapshots_;
  std::optional<platform::CpuTimes> last_cpu_;
};

// The protected keywords of running programs that a Boost never proposes, lower case.
using ProtectedKeywords = std::function<std::vector<std::string>()>;

// Programs holding at least PROCESS_RAM_HIGH_MB that the user might close; nothing is closed.
Json boost_preview(const platform::SystemProbe& probe, int own_pid, const ProtectedKeywords& keywords);

}  // namespace tavro::diagnostics
