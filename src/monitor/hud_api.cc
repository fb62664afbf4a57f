/*
 * Collects one record of system figures per poll and forwards drag and close requests to the HUD
 * window. get_stats wraps read_stats, where a failed reading throws through take and ends up as an
 * error record; only a failed clock frequency becomes null instead. CPU, network and process
 * figures are differences from the previous poll, with the baselines held in this object, so the
 * polling rhythm sets the span they cover.
 */
#include "monitor/hud_api.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "base/rounding.h"
#include "monitor/hud_quietly.h"

namespace tavro::monitor {

namespace {

constexpr double GB = 1e9;

// A failed reading ends the whole record: the page keeps its last figures instead.
struct ReadingFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <class T>
T take(Result<T> r) {
  if (!r) throw ReadingFailed(r.error().message);
  return std::move(*r);
}

}  // namespace

MonitorHudAPI::MonitorHudAPI(HudSources sources) : src_(sources), cpu_(sources.metrics) {
  // The baseline is taken now, so the first poll shows the busy share since start-up rather than
  // a placeholder 0.
  (void)cpu_.read();
}

Json MonitorHudAPI::get_stats() {
  try {
    return read_stats();
  } catch (const std::exception& e) {
    return Json{{"error", std::string(e.what())}};
  } catch (...) {
    return Json{{"error", "unknown failure"}};
  }
}

void MonitorHudAPI::begin_drag() {
  // The pointer is loaded once, so the null check and the call use the same window even if
  // set_window runs in between.
  if (HudWindowOps* ops = window_.load()) quietly([ops] { ops->begin_drag(); });
}

void MonitorHudAPI::close_hud() {
  if (HudWindowOps* ops = window_.load()) quietly([ops] { ops->hide(); });
}

MonitorHudAPI::NetRates MonitorHudAPI::network_rates(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(net_mutex_);
  const platform::NetworkCounters counters = take(src_.stats.read_network_counters());
  NetRates rates;
  if (net_taken_) {
    // The floor applies to the divisor only. With polls 100 ms apart, 51200 bytes count as sent
    // over 0.5 s and give 100 KB/s rather than 500.
    const double elapsed = std::max(std::chrono::duration<double>(now - *net_taken_).count(),
                                    std::chrono::duration<double>(HUD_NET_MIN_INTERVAL).count());
    const auto rate = [elapsed](std::uint64_t after, std::uint64_t before) {
      return std::max(0.0, (static_cast<double>(after) - static_cast<double>(before)) / elapsed / 1024.0);
    };
    rates.up_kbs = rate(counters.bytes_sent, net_sent_);
    rates.down_kbs = rate(counters.bytes_received, net_received_);
  }
  // The baseline moves only after a successful read: a failure throws in take above, and the next
  // rate then spans the whole gap.
  net_sent_ = counters.bytes_sent;
  net_received_ = counters.bytes_received;
  net_taken_ = now;
  return rates;
}

Json MonitorHudAPI::clock_ghz(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(clock_mutex_);
  if (ghz_taken_ && now - *ghz_taken_ < HUD_CLOCK_EVERY) return ghz_;
  ghz_ = nullptr;
  if (const auto freq = src_.metrics.read_cpu_frequency(); freq && freq->current_mhz > 0.0) {
    ghz_ = round_to(freq->current_mhz / 1000.0, 2);
  }
  // Stamped after a failed read too, so a null is also kept for HUD_CLOCK_EVERY instead of being
  // retried at each poll.
  ghz_taken_ = now;
  return ghz_;
}

Json MonitorHudAPI::read_stats() {
  const double cpu = take(cpu_.read()).total;
  const platform::MemoryStatus memory = take(src_.metrics.read_memory());
  const platform::DiskUsage disk = take(src_.probe.disk_usage(src_.probe.system_drive()));
  const auto now = src_.clock.steady_now();

  const NetRates net = network_rates(now);

  const Json ghz = clock_ghz(now);
  const auto boot = take(src_.stats.read_boot_time());
  const auto up = std::chrono::duration_cast<std::chrono::seconds>(src_.clock.now() - boot).count();

  const std::vector<platform::ProcessSample> samples = take(src_.stats.list_processes());
  // The time is read again after the listing, so that the process interval does not depend on how
  // long the earlier readings took.
  const std::vector<double> shares = processes_.measure(samples, src_.clock.steady_now());

  const double disk_total = static_cast<double>(disk.total_bytes);
  // Free space is capped at the total, because the unsigned subtraction would wrap if more were
  // reported free than exists.
  const double disk_used = static_cast<double>(disk.total_bytes - std::min(disk.free_bytes, disk.total_bytes));
  Json out;
  out["cpu"] = round1(cpu);
  out["ghz"] = ghz;
  out["ram_pct"] = round1(memory.load_pct);
  out["ram_used_gb"] = round1(static_cast<double>(memory.used_bytes) / GB);
  out["ram_total_gb"] = round1(static_cast<double>(memory.total_bytes) / GB);
  out["disk_pct"] = round1(disk_total > 0.0 ? disk_used / disk_total * 100.0 : 0.0);
  out["disk_used_gb"] = round1(disk_used / GB);
  out["disk_total_gb"] = round1(disk_total / GB);
  out["net_up_kbs"] = round1(net.up_kbs);
  out["net_dn_kbs"] = round1(net.down_kbs);
  // Boot time is compared with the wall clock, which can be set back, so the difference may be
  // negative.
  out["uptime_s"] = std::max<std::int64_t>(0, up);
  out["top_procs"] = top_processes(samples, shares);
  return out;
}

}  // namespace tavro::monitor
