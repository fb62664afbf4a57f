#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/json.h"
#include "base/result.h"
#include "monitor/alert_limits.h"
#include "monitor/core_snapshot.h"
#include "monitor/cpu_reading.h"
#include "monitor/reading_caches.h"
#include "monitor/sample_history.h"
#include "monitor/worker_schedule.h"
#include "platform/clock.h"
#include "platform/metrics_source.h"
#include "platform/system_probe.h"

namespace tavro::monitor {

// The live monitor: samples of the machine's figures, their history, alerts against the user's
// limits, a per-core breakdown and a background worker that samples while someone watches.
// Every operation may be called from any thread.
class Sampler {
 public:
  // `sleep` waits for the one blocking per-core reading; tests pass one that moves a fake clock.
  Sampler(const platform::MetricsSource& source, const platform::SystemProbe& probe, const platform::Clock& clock,
          SleepFn sleep = real_sleep);
  ~Sampler();  // stops and joins the worker
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  static void real_sleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

  // One flat reading: ts, CPU/memory, disk, battery, temperature, each group with its fallback.
  OrderedJson collect_metrics();
  void record_sample(OrderedJson sample) { history_.record(std::move(sample)); }
  OrderedJson get_history(int count = 60) const { return history_.last(count); }
  OrderedJson get_sparkline_data(const std::string& key, int count = 30) const { return history_.sparkline(key, count); }
  OrderedJson check_alerts(const OrderedJson& sample) const;
  Result<void> set_thresholds(const Json& values) { return limits_.set(values); }
  OrderedJson get_thresholds() const { return limits_json(limits_.get()); }
  OrderedJson cpu_core_snapshot();

  // Keeps the worker active for another IDLE_TIMEOUT.
  void request_samples();
  // Sets the active interval and starts the worker unless it runs already.
  void start_monitoring(Seconds interval = DEFAULT_ACTIVE_INTERVAL);
  // The worker ends promptly, also in the middle of a long idle wait.
  void stop_monitoring();
  bool monitoring() const;

 private:
  OrderedJson snapshot();
  std::vector<double> usable_per_core();
  Rates measure_rates();
  void worker();
  bool idle_now() const;

  const platform::MetricsSource& source_;
  const platform::SystemProbe& probe_;
  const platform::Clock& clock_;
  SleepFn sleep_;
  std::string drive_label_;

  SampleHistory history_;
  AlertLimits limits_;
  CpuReading cpu_;
  FrequencyCache freqs_;
  TemperatureCache temperature_;

  std::mutex counters_mutex_;
  std::optional<CounterReading> previous_counters_;

  std::mutex control_mutex_;  // serialises start, stop and shutdown
  mutable std::mutex worker_mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  Seconds active_interval_ = DEFAULT_ACTIVE_INTERVAL;
  std::optional<std::chrono::steady_clock::time_point> last_request_;
  std::thread worker_;
};

}  // namespace tavro::monitor
