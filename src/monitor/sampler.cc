#include "monitor/sampler.h"

#include <utility>

#include "base/local_time.h"
#include "base/thread.h"
#include "monitor/alerts.h"
#include "monitor/sample_groups.h"

namespace tavro::monitor {

namespace {

// "C:\" is written "C:" in texts; "/" stays as it is.
std::string label_of(const std::filesystem::path& drive) {
  std::string label = drive.string();
  while (label.size() > 1 && (label.back() == '\\' || label.back() == '/')) label.pop_back();
  return label;
}

}  // namespace

Sampler::Sampler(const platform::MetricsSource& source, const platform::SystemProbe& probe, const platform::Clock& clock,
                 SleepFn sleep)
    : source_(source),
      probe_(probe),
      clock_(clock),
      sleep_(std::move(sleep)),
      drive_label_(label_of(probe.system_drive())),
      cpu_(source, clock),
      freqs_(source, clock),
      temperature_(source, clock) {}

Sampler::~Sampler() {
  stop_monitoring();
  std::lock_guard control(control_mutex_);
  if (worker_.joinable()) worker_.join();
}

OrderedJson Sampler::collect_metrics() {
  OrderedJson sample = OrderedJson::object();
  sample["ts"] = format_time(clock_.local_now());
  // Each group falls back on its own, so one broken reading never costs the others.
  try {
    add_cpu_ram_group(sample, cpu_.total(), source_.read_memory());
  } catch (...) {
    add_cpu_ram_group(sample, 0.0, fail("memory status failed"));
  }
  try {
    add_disk_group(sample, probe_.disk_usage(probe_.system_drive()));
  } catch (...) {
    add_disk_group(sample, fail("disk usage failed"));
  }
  try {
    add_battery_group(sample, source_.read_battery());
  } catch (...) {
    for (const char* key : {"battery_pct", "battery_status", "battery_charging", "battery_remaining_min"}) sample.erase(key);
    sample["has_battery"] = false;
  }
  OrderedJson temperature = temperature_group(std::nullopt);
  try {
    temperature = temperature_.get();
  } catch (...) {
    // no temperature this time
  }
  for (const auto& [key, value] : temperature.items()) sample[key] = value;
  return sample;
}

OrderedJson Sampler::check_alerts(const OrderedJson& sample) const {
  return monitor::check_alerts(sample, limits_.get(), drive_label_);
}

void Sampler::request_samples() {
  std::lock_guard lock(worker_mutex_);
  last_request_ = clock_.steady_now();
}

void Sampler::start_monitoring(Seconds interval) {
  std::lock_guard control(control_mutex_);
  {
    std::lock_guard lock(worker_mutex_);
    active_interval_ = interval;
    if (running_) return;
  }
  // A worker told to stop may still be finishing its pass; it must be gone before the next starts.
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard lock(worker_mutex_);
    running_ = true;
  }
  worker_ = start_thread("monitor-worker", [this] { worker(); });
}

void Sampler::stop_monitoring() {
  {
    std::lock_guard lock(worker_mutex_);
    running_ = false;
  }
  wake_.notify_all();
}

bool Sampler::monitoring() const {
  std::lock_guard lock(worker_mutex_);
  return running_;
}

bool Sampler::idle_now() const {
  std::lock_guard lock(worker_mutex_);
  return is_idle(last_request_, clock_.steady_now());
}

void Sampler::worker() {
  while (monitoring()) {
    if (!idle_now()) {
      try {
        record_sample(collect_metrics());
        // Keeps the shared CPU reading fresh; it only reads again when the pass took over CPU_TTL.
        (void)cpu_.per_core();
      } catch (...) {
        // A failed pass is dropped; the next one tries again.
      }
    }
    const bool idle = idle_now();
    std::unique_lock lock(worker_mutex_);
    if (!running_) break;
    const auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(next_wait(idle, active_interval_));
    wake_.wait_for(lock, wait, [this] { return !running_; });
  }
}

}  // namespace tavro::monitor
