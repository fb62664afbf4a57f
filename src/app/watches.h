#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "platform/clock.h"

namespace tavro::app {

// How a watch waits between its checks. The real one sleeps; a test's one lets time jump.
class WatchTimer {
 public:
  virtual ~WatchTimer() = default;
  // False as soon as a stop is requested (at once when one was requested before).
  virtual bool sleep_for(std::chrono::seconds duration, std::stop_token stop) = 0;
};

class RealWatchTimer final : public WatchTimer {
 public:
  bool sleep_for(std::chrono::seconds duration, std::stop_token stop) override;

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
};

using SettingsReader = std::function<Result<std::map<std::string, std::string>>()>;

inline constexpr std::chrono::seconds SCHEDULE_FIRST_WAIT{90};
inline constexpr std::chrono::seconds SCHEDULE_INTERVAL{600};
inline constexpr std::chrono::seconds HEALTH_FIRST_WAIT{60};
inline constexpr std::chrono::seconds HEALTH_INTERVAL{840};

// Seconds of a cadence name ("daily", "weekly", "monthly"); 0 for any other name.
std::int64_t cadence_seconds(const std::string& cadence);
// The job names of `schedule_actions`: split at ",", trimmed, empty pieces dropped.
std::vector<std::string> schedule_job_list(const std::string& actions);
// Whether the schedule is due at `now` after a run at `last_run` ("YYYY-MM-DD HH:MM:SS", local).
bool schedule_due(const std::string& last_run, const LocalTime& now, std::int64_t cadence);

// The maintenance jobs by name; each returns false (or throws) when it failed.
using ScheduleJobs = std::map<std::string, std::function<bool()>>;

// Runs the picked maintenance jobs once per cadence, on a thread of its own.
class ScheduleWatch {
 public:
  ScheduleWatch(SettingsReader settings, std::function<void(const std::string&)> write_last_run,
                const platform::Clock& clock, WatchTimer& timer, ScheduleJobs jobs,
                std::function<void()> each_check = {});
  ~ScheduleWatch() { stop(); }

  void start();
  // Ends the thread; returns once it has ended.
  void stop();
  // One check: runs the jobs when enabled and due. Failures end the check only.
  void check();
  // Runs the configured jobs now, whatever the schedule says; `ok` and the names run.
  Json run_schedule_now();

 private:
  std::vector<std::string> run_jobs(const std::map<std::string, std::string>& settings);

  SettingsReader settings_;
  std::function<void(const std::string&)> write_last_run_;
  const platform::Clock& clock_;
  WatchTimer& timer_;
  ScheduleJobs jobs_;
  std::function<void()> each_check_;
  std::mutex run_mutex_;  // a manual run and a scheduled one never overlap
  std::jthread thread_;
};

struct HealthReadings {
  std::function<Result<double>()> free_gb;       // of the system drive
  std::function<Result<double>()> memory_load;   // percent
  std::function<void(const std::string&, const std::string&)> notify;
  std::string drive_label = "/";
};

// Warns with a notification when the system drive runs low or memory load is high.
class HealthWatch {
 public:
  HealthWatch(SettingsReader settings, WatchTimer& timer, HealthReadings readings)
      : settings_(std::move(settings)), timer_(timer), readings_(std::move(readings)) {}
  ~HealthWatch() { stop(); }

  void start();
  void stop();
  void check();

 private:
  SettingsReader settings_;
  WatchTimer& timer_;
  HealthReadings readings_;
  std::jthread thread_;
};

}  // namespace tavro::app
