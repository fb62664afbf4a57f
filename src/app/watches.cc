/*
 * Runs two background watches, one for scheduled maintenance jobs and one for disk and memory
 * warnings. Each has a thread that waits on a WatchTimer and calls check(), which reads the
 * settings afresh, so changes apply at the next check without a restart. Numbers and times in the
 * settings are text, and the helpers here parse them strictly. Scheduled and manual runs meet in
 * run_jobs, whose callers hold run_mutex_. Both stop() methods wait for their thread to end.
 */
#include "app/watches.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "base/error_log.h"
#include "base/local_time.h"
#include "base/text.h"
#include "base/thread.h"

namespace tavro::app {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(int y, int m, int d) {
  // Years are counted from March, so that the leap day falls at the end: January and February
  // belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and the last constant moves the zero point to 1970. For 1
  // January 1970, era 4 gives 584388 and doe is 135080; their sum is 719468, so the result is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Counts wall-clock seconds without a time zone. Only differences between two such values are
// meaningful, and one that spans a clock change is off by that shift.
std::int64_t local_seconds(const LocalTime& t) {
  return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// "YYYY-MM-DD HH:MM:SS" naming a real moment of the calendar (no 30 February, no 24:00:00);
// nothing for any other text.
std::optional<LocalTime> read_local_time(const std::string& text) {
  constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
  // The length is checked first, so the loop stays in bounds, and the digit check means stoi below
  // cannot throw.
  if (text.size() != shape.size()) return std::nullopt;
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != shape[i]) return std::nullopt;
  const auto number = [&](size_t at, size_t digits) { return std::stoi(text.substr(at, digits)); };
  LocalTime t;
  t.year = number(0, 4);
  t.month = number(5, 2);
  t.day = number(8, 2);
  t.hour = number(11, 2);
  t.minute = number(14, 2);
  t.second = number(17, 2);
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it indexes DAYS.
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  // February gets its extra day here: 29 in 2000 and 2024, but 28 in 1900.
  if (t.day < 1 || t.day > DAYS[t.month - 1] + (t.month == 2 && leap ? 1 : 0)) return std::nullopt;
  return t;
}

// A missing key reads as empty, which callers treat like any other unusable value.
std::string setting(const std::map<std::string, std::string>& s, const std::string& key) {
  auto it = s.find(key);
  return it == s.end() ? "" : it->second;
}

// A decimal number as typed in the settings ("5", "12.5", "1e1"), whatever the locale's decimal
// mark: the toolkit sets the user's locale, and a comma-decimal one must not make "12.5" unreadable.
std::optional<double> decimal(const std::string& text) {
  std::string_view t = trim(text);
  // from_chars does not accept a leading plus, so "+5" needs it removed.
  if (t.starts_with('+')) t.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be used up: "5 GB" is refused, not read as 5.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// A figure with a fixed number of decimals and a point for the decimal mark, in any locale.
std::string fixed(double value, int decimals) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // A value too long for the buffer gives "?" instead of a cut-off number.
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

// The predicate is always false, so a spurious wake-up goes back to waiting and only the timeout
// or a stop request ends the wait. True means the full time has passed with no stop requested.
bool RealWatchTimer::sleep_for(std::chrono::seconds duration, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

// A month is a flat 30 days. check() takes 0 as no schedule.
std::int64_t cadence_seconds(const std::string& cadence) {
  if (cadence == "daily") return 86400;
  if (cadence == "weekly") return 604800;
  if (cadence == "monthly") return 2592000;
  return 0;
}

// " a, ,b" gives a and b. Order and repeats are kept.
std::vector<std::string> schedule_job_list(const std::string& actions) {
  std::vector<std::string> jobs;
  for (const std::string& piece : split(actions, ","))
    if (std::string name(trim(piece)); !name.empty()) jobs.push_back(name);
  return jobs;
}

// An empty or unreadable last run counts as due, so a new schedule runs at its first check. With a
// daily cadence, a run at 10:00 yesterday is due again from 10:00 today.
bool schedule_due(const std::string& last_run, const LocalTime& now, std::int64_t cadence) {
  const auto last = read_local_time(last_run);
  return !last || local_seconds(now) - local_seconds(*last) >= cadence;
}

ScheduleWatch::ScheduleWatch(SettingsReader settings, std::function<void(const std::string&)> write_last_run,
                             const platform::Clock& clock, WatchTimer& timer, ScheduleJobs jobs,
                             std::function<void()> each_check)
    : settings_(std::move(settings)),
      write_last_run_(std::move(write_last_run)),
      clock_(clock),
      timer_(timer),
      jobs_(std::move(jobs)),
      each_check_(std::move(each_check)) {}

// Calling it again while the thread exists does nothing. Both waits come before the first check,
// which is therefore about 690 seconds after the start.
void ScheduleWatch::start() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) {
    run_guarded("schedule-watch", [&] {
      if (!timer_.sleep_for(SCHEDULE_FIRST_WAIT, stop)) return;
      while (timer_.sleep_for(SCHEDULE_INTERVAL, stop)) check();
    });
  });
}

// A job in progress is not interrupted, so this can block until the current check has finished.
// Afterwards start() may be called again.
void ScheduleWatch::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

std::vector<std::string> ScheduleWatch::run_jobs(const std::map<std::string, std::string>& settings) {
  std::vector<std::string> ran;
  for (const std::string& name : schedule_job_list(setting(settings, "schedule_actions"))) {
    auto job = jobs_.find(name);
    if (job == jobs_.end()) continue;  // other names are ignored
    // Recorded before the job runs, so the returned names include jobs that failed.
    ran.push_back(name);
    // Caught for each job, so one that throws does not keep the later ones from running.
    try {
      if (!job->second()) log_error("Scheduled job " + name + " failed");
    } catch (const std::exception& e) {
      log_error("Scheduled job " + name + " failed: " + e.what());
    }
  }
  // Written even when jobs failed, so they wait for the next cadence and are not retried at every
  // check.
  write_last_run_(format_datetime(clock_.local_now()));
  return ran;
}

void ScheduleWatch::check() {
  try {
    // Comes before the settings are read, so it runs at each check even with the schedule switched
    // off.
    if (each_check_) each_check_();
    auto settings = settings_();
    if (!settings) return;
    if (ascii_lower(setting(*settings, "schedule_enabled")) != "true") return;
    const std::int64_t cadence = cadence_seconds(setting(*settings, "schedule_cadence"));
    if (cadence == 0) return;
    if (!schedule_due(setting(*settings, "schedule_last_run"), clock_.local_now(), cadence)) return;
    std::lock_guard lock(run_mutex_);
    run_jobs(*settings);
  } catch (const std::exception& e) {
    // This check ends here; the next one comes at its time.
    log_error("Schedule check failed: " + std::string(e.what()));
  }
}

// Skips the enabled and due tests. As run_jobs records the time, a manual run also puts the next
// scheduled one a full cadence away. Without readable settings the job list is empty.
Json ScheduleWatch::run_schedule_now() {
  auto settings = settings_();
  std::lock_guard lock(run_mutex_);
  const std::vector<std::string> ran = run_jobs(settings ? *settings : std::map<std::string, std::string>{});
  return {{"ok", true}, {"actions", ran}};
}

// Works like the schedule's start(), with the first check about 900 seconds in.
void HealthWatch::start() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) {
    run_guarded("health-watch", [&] {
      if (!timer_.sleep_for(HEALTH_FIRST_WAIT, stop)) return;
      while (timer_.sleep_for(HEALTH_INTERVAL, stop)) check();
    });
  });
}

void HealthWatch::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

// Sends at most one notification per check, and low disk space comes before high memory use.
// Nothing is remembered between checks, so a lasting condition is reported again each time.
void HealthWatch::check() {
  try {
    auto settings = settings_();
    if (!settings || setting(*settings, "health_watch_enabled") != "true") return;
    // A reading that fails ends this check, as any failure within it does.
    auto free_gb = readings_.free_gb();
    if (!free_gb) return;
    auto load = readings_.memory_load();
    if (!load) return;
    const auto disk_limit = decimal(setting(*settings, "health_watch_disk_gb"));
    const auto ram_limit = decimal(setting(*settings, "health_watch_ram_pct"));
    // Both limits must be readable, even if just one would be needed.
    if (!disk_limit || !ram_limit) return;
    // Strict comparison: with a limit of 10, 8.5 GB free warns and exactly 10 GB does not.
    if (*free_gb < *disk_limit) {
      readings_.notify("Dovrakel — Low Disk Space", "Only " + fixed(*free_gb, 1) + " GB free on " + readings_.drive_label +
                                                        " — consider cleaning up temp files.");
    } else if (*load > *ram_limit) {
      readings_.notify("Dovrakel — High Memory Usage", "RAM at " + fixed(*load, 0) + "% — close unused apps to free memory.");
    }
  } catch (const std::exception& e) {
    log_error("Health check failed: " + std::string(e.what()));
  }
}

}  // namespace tavro::app
