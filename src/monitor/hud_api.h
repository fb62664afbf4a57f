#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "base/json.h"
#include "monitor/cpu_meter.h"
#include "monitor/hud_processes.h"
#include "monitor/hud_window_ops.h"
#include "platform/clock.h"
#include "platform/metrics_source.h"
#include "platform/process_stats.h"
#include "platform/system_probe.h"

namespace tavro::monitor {

// Network rates are measured over at least this long, so that two polls close together do not
// turn a few bytes into a burst.
inline constexpr std::chrono::milliseconds HUD_NET_MIN_INTERVAL{500};
// The processor clock is read again at most this often: reading it (/proc/cpuinfo where there is
// no cpufreq) costs more than all the other figures together, and asks every core for its clock.
inline constexpr std::chrono::seconds HUD_CLOCK_EVERY{5};

struct HudSources {
  const platform::MetricsSource& metrics;
  const platform::SystemProbe& probe;  // usage of the system drive
  const platform::ProcessStats& stats;
  const platform::Clock& clock;
};

// The HUD page's facade. It takes its own readings, independent of the sampler's: its CPU
// baseline, network baseline and per-process baselines move only with its own polls.
class MonitorHudAPI {
 public:
  explicit MonitorHudAPI(HudSources sources);

  // Set once, after the window is created.
  void set_window(HudWindowOps* window) { window_.store(window); }

  // {cpu, ghz, ram_pct, ram_used_gb, ram_total_gb, disk_pct, disk_used_gb, disk_total_gb,
  //  net_up_kbs, net_dn_kbs, uptime_s, top_procs}, or {error} when a reading fails.
  Json get_stats();
  void begin_drag();
  void close_hud();

 private:
  struct NetRates {
    double up_kbs = 0.0;
    double down_kbs = 0.0;
  };
  Json read_stats();
  Json clock_ghz(std::chrono::steady_clock::time_point now);
  NetRates network_rates(std::chrono::steady_clock::time_point now);

  HudSources src_;
  CpuMeter cpu_;
  ProcessCpuTracker processes_;
  std::atomic<HudWindowOps*> window_{nullptr};

  std::mutex net_mutex_;
  std::uint64_t net_sent_ = 0;
  std::uint64_t net_received_ = 0;
  std::optional<std::chrono::steady_clock::time_point> net_taken_;  // absent: no baseline yet

  std::mutex clock_mutex_;
  Json ghz_ = nullptr;
  std::optional<std::chrono::steady_clock::time_point> ghz_taken_;
};

}  // namespace tavro::monitor
