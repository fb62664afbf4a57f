// The schedule and health watches with a timer the test moves on, and their stop at quit.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "app_fixture.h"
#include "fake_watch_timer.h"
#include "app/watches_state.h"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using Settings = std::map<std::string, std::string>;

// A started watch checks on its own thread, so mutex guards settings and ran. Tests touch settings
// directly before the start or while the watch waits on the timer. watch is declared last and so
// destroyed first, before the members its callbacks use.
struct ScheduleRig {
  std::mutex mutex;
  Settings settings{{"schedule_enabled", "true"}, {"schedule_cadence", "weekly"},
                    {"schedule_actions", "quick_scan,temp_cleanup"}, {"schedule_last_run", ""}};
  // The number of coming reads that fail; a failed read uses one up.
  std::atomic<int> fail_reads{0};
  std::vector<std::string> ran;
  fakes::FakeClock clock;
  FakeWatchTimer timer;
  bool cleanup_fails = false;
  bool past_first_wait = false;
  ScheduleWatch watch{[this]() -> Result<Settings> {
                        if (fail_reads > 0) {
                          --fail_reads;
                          return fail("database is locked");
                        }
                        std::lock_guard lock(mutex);
                        return settings;
                      },
                      [this](const std::string& at) {
                        std::lock_guard lock(mutex);
                        settings["schedule_last_run"] = at;
                      },
                      clock, timer,
                      ScheduleJobs{{"quick_scan", [this] { return record("quick_scan"); }},
                                   {"temp_cleanup", [this]() -> bool {
                                      // Recorded before it throws, so a failing job still shows up
                                      // in ran.
                                      record("temp_cleanup");
                                      if (cleanup_fails) throw std::runtime_error("disk gone");
                                      return true;
                                    }},
                                   {"snapshot", [this] { return record("snapshot"); }}}};

  bool record(const std::string& job) {
    std::lock_guard lock(mutex);
    ran.push_back(job);
    return true;
  }
  std::vector<std::string> jobs() {
    std::lock_guard lock(mutex);
    return ran;
  }
  // Lets the first wait pass (once) and then `checks` check intervals; returns when the last
  // check has ended and the watch waits again.
  void run_checks(int checks) {
    // No check follows the first wait: the watch goes on to ask for an interval, so the first
    // check comes after both. A new request is the sign that the watch is back at the timer.
    if (!past_first_wait) {
      past_first_wait = true;
      ASSERT_TRUE(timer.wait_for_request(1));
      timer.pass(SCHEDULE_FIRST_WAIT);
      ASSERT_TRUE(timer.wait_for_request(2));
    }
    for (int i = 0; i < checks; ++i) {
      // Counted before the time passes. Taken afterwards, the number could already include the
      // next request, and the wait would be for one that does not come.
      const size_t n = timer.requested().size();
      timer.pass(SCHEDULE_INTERVAL);
      ASSERT_TRUE(timer.wait_for_request(n + 1));
    }
  }
};

TEST(ScheduleWatch, ADueScheduleRunsOnceAtTheFirstCheckAndWaitsItsCadence) {
  ScheduleRig rig;
  rig.watch.start();
  // Passing the timer does not move the clock, so the second and third checks see the same moment
  // as the run and nothing is due.
  rig.run_checks(3);
  EXPECT_EQ(rig.jobs(), (std::vector<std::string>{"quick_scan", "temp_cleanup"}));
  EXPECT_EQ(rig.settings["schedule_last_run"], "2026-03-14 09:26:53");
  EXPECT_EQ(rig.timer.requested()[0], 90);
  EXPECT_EQ(rig.timer.requested()[1], 600);
  // A week later it is due again.
  rig.clock.advance(std::chrono::hours(24 * 7));
  // Exactly seven days is enough for weekly; the two actions run again, which makes four.
  rig.run_checks(1);
  EXPECT_EQ(rig.jobs().size(), 4u);
  rig.watch.stop();
}

TEST(ScheduleWatch, AFailedCheckIsRetriedAtTheNextAndAFailedJobDoesNotStopTheOthers) {
  ScheduleRig rig;
  rig.fail_reads = 1;
  rig.cleanup_fails = true;
  // Spaces are trimmed, the empty entry and the unknown defrag are skipped, and the given order is
  // kept.
  rig.settings["schedule_actions"] = " temp_cleanup , ,snapshot,defrag";
  rig.watch.start();
  rig.run_checks(1);
  EXPECT_TRUE(rig.jobs().empty()) << "the settings could not be read: nothing ran";
  rig.run_checks(1);
  EXPECT_EQ(rig.jobs(), (std::vector<std::string>{"temp_cleanup", "snapshot"}));
  EXPECT_FALSE(rig.settings["schedule_last_run"].empty()) << "written also when a job failed";
  rig.run_checks(2);
  EXPECT_EQ(rig.jobs().size(), 2u) << "a failed job waits for the cadence like the others";
}

TEST(ScheduleWatch, SettingsThatKeepTheScheduleFromRunning) {
  // The clock stands at 2026-03-14 09:26:53. For daily, exactly one day back is due and one second
  // less is not; for monthly, 2026-02-12 is 16 + 14 = 30 days back and due. The enabled flag
  // ignores case, the cadence does not. A last run in the future is not due.
  const struct {
    const char* enabled;
    const char* cadence;
    const char* last_run;
    bool runs;
  } cases[] = {
      {"TRUE", "weekly", "", true},
      {"false", "weekly", "", false},
      {"", "weekly", "", false},
      {"true", "Weekly", "", false},
      {"true", "daily", "yesterday", true},
      {"true", "daily", "2026-03-13 09:26:54", false},  // 23:59:59 ago
      {"true", "daily", "2026-03-13 09:26:53", true},
      {"true", "monthly", "2026-02-12 09:26:53", true},  // 30 days
      // Texts that name no moment of the calendar, though shaped like one, count as no run.
      {"true", "weekly", "2026-04-31 00:00:00", true},
      {"true", "weekly", "2027-02-29 00:00:00", true},
      {"true", "weekly", "2026-03-14 24:00:00", true},
      {"true", "weekly", "2026-03-14 -1:00:00", true},
      {"true", "weekly", "2028-02-29 00:00:00", false},  // a leap day, still to come
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ScheduleRig rig;
    rig.settings["schedule_enabled"] = cases[i].enabled;
    rig.settings["schedule_cadence"] = cases[i].cadence;
    rig.settings["schedule_last_run"] = cases[i].last_run;
    // Runs one check on this thread, without start() or the timer. The new rig keeps the last run
    // written for one row out of the next.
    rig.watch.check();
    EXPECT_EQ(!rig.jobs().empty(), cases[i].runs) << i;
  }
}

TEST(ScheduleWatch, RunNowRunsWhateverTheScheduleSays) {
  ScheduleRig rig;
  rig.settings["schedule_enabled"] = "false";
  rig.settings["schedule_actions"] = "";
  // Even with no actions the time is written as the last run, so running by hand also restarts the
  // cadence.
  Json result = rig.watch.run_schedule_now();
  EXPECT_EQ(result, (Json{{"ok", true}, {"actions", Json::array()}}));
  EXPECT_EQ(rig.settings["schedule_last_run"], "2026-03-14 09:26:53");
  rig.settings["schedule_actions"] = "snapshot";
  EXPECT_EQ(rig.watch.run_schedule_now()["actions"], Json::array({"snapshot"}));
}

// The starting values raise no warning: 50 GB is above the limit of 5, and 40% is below 92. There
// is no mutex, so the test that starts the watch reads shown after stop().
struct HealthRig {
  Settings settings{{"health_watch_enabled", "true"}, {"health_watch_disk_gb", "5"}, {"health_watch_ram_pct", "92"}};
  double free_gb = 50, load = 40;
  bool disk_fails = false, memory_fails = false;
  std::vector<std::pair<std::string, std::string>> shown;
  FakeWatchTimer timer;
  HealthWatch watch{[this]() -> Result<Settings> { return settings; }, timer,
                    HealthReadings{[this]() -> Result<double> {
                                     if (disk_fails) return fail("statvfs failed");
                                     return free_gb;
                                   },
                                   [this]() -> Result<double> {
                                     if (memory_fails) return fail("no /proc/meminfo");
                                     return load;
                                   },
                                   [this](const std::string& t, const std::string& m) { shown.emplace_back(t, m); }, "/"}};
};

TEST(HealthWatch, OneNotificationPerCheckDiskFirst) {
  HealthRig rig;
  // Both limits are broken, yet the disk warning alone is shown; memory gets its turn once 20 GB
  // are free.
  rig.free_gb = 4.9;
  rig.load = 95;
  rig.watch.check();
  ASSERT_EQ(rig.shown.size(), 1u);
  EXPECT_EQ(rig.shown[0].first, "Dovrakel — Low Disk Space");
  EXPECT_EQ(rig.shown[0].second, "Only 4.9 GB free on / — consider cleaning up temp files.");
  rig.free_gb = 20;
  rig.watch.check();
  ASSERT_EQ(rig.shown.size(), 2u);
  EXPECT_EQ(rig.shown[1].second, "RAM at 95% — close unused apps to free memory.");
  rig.load = 92;  // not above the limit
  rig.watch.check();
  EXPECT_EQ(rig.shown.size(), 2u);
  rig.load = 95;
  rig.settings["health_watch_ram_pct"] = "lots";
  rig.watch.check();
  rig.settings["health_watch_ram_pct"] = "92";
  rig.settings["health_watch_enabled"] = "TRUE";
  rig.watch.check();
  EXPECT_EQ(rig.shown.size(), 2u) << "a limit that is no number, and only the exact \"true\", keep it quiet";
}

TEST(HealthWatch, AReadingThatFailsEndsTheCheckWithoutANotification) {
  HealthRig rig;
  // Both limits stay broken throughout, so a missing warning comes from the failed reading. Both
  // readings have to succeed before either is judged.
  rig.free_gb = 1;
  rig.load = 99;
  rig.disk_fails = true;
  rig.watch.check();
  EXPECT_TRUE(rig.shown.empty()) << "no memory warning when the disk could not be read";
  rig.disk_fails = false;
  rig.memory_fails = true;
  rig.watch.check();
  EXPECT_TRUE(rig.shown.empty()) << "no disk warning when the memory load could not be read";
  rig.memory_fails = false;
  rig.watch.check();
  EXPECT_EQ(rig.shown.size(), 1u) << "the next check with both readings warns again";
}

// Switches the process's number formats to a locale with a decimal comma, as the toolkit does for
// a German desktop, and back at the end. Made with localedef when the machine has none installed.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale() {
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
      const std::string made = (dir_.path() / "de_DE.UTF-8").string();
      const std::string command = "localedef -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1";
      // localedef can return an error status for mere warnings and still write the locale, so this
      // gives up just when nothing was written. LOCPATH then makes glibc look in the temporary
      // folder.
      if (std::system(command.c_str()) != 0 && !std::filesystem::exists(made)) return;
      ::setenv("LOCPATH", dir_.path().c_str(), 1);
      if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return;
    }
    active_ = std::string(std::localeconv()->decimal_point) == ",";
  }
  ~CommaDecimalLocale() {
    // C is the locale a program starts with, and later tests in the same process may depend on it.
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
  }
  bool active() const { return active_; }

 private:
  fakes::TempDir dir_;
  bool active_ = false;
};

TEST(HealthWatch, ReadsTheLimitsAndWritesTheFiguresWithAPointInAnyLocale) {
  CommaDecimalLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma could be made here (localedef and de_DE needed)";
  HealthRig rig;
  // Under the comma locale a plain parse would stop at the point and read 12; 12.25 is not below
  // that, so no warning would come. In the text, 12.25 becomes 12.2 because a tie goes to the even
  // digit.
  rig.settings["health_watch_disk_gb"] = "12.5";
  rig.free_gb = 12.25;
  rig.watch.check();
  ASSERT_EQ(rig.shown.size(), 1u) << "12.5 read as a number";
  EXPECT_EQ(rig.shown[0].second, "Only 12.2 GB free on / — consider cleaning up temp files.");
  rig.free_gb = 20;
  rig.load = 92.6;
  rig.settings["health_watch_ram_pct"] = "92.5";
  rig.watch.check();
  ASSERT_EQ(rig.shown.size(), 2u);
  EXPECT_EQ(rig.shown[1].second, "RAM at 93% — close unused apps to free memory.");
}

TEST(HealthWatch, ChecksComeAfterTheFirstWaitAndEveryIntervalAndRepeatWhileTheConditionLasts) {
  HealthRig rig;
  rig.load = 99;
  rig.watch.start();
  ASSERT_TRUE(rig.timer.wait_for_request(1));
  rig.timer.pass(HEALTH_FIRST_WAIT);
  // Lets two intervals pass, which makes two checks and two notifications; the first wait brings
  // none. The fourth request stays open, so stop() has to end a wait in progress.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(rig.timer.wait_for_request(static_cast<size_t>(i) + 2));
    rig.timer.pass(HEALTH_INTERVAL);
  }
  ASSERT_TRUE(rig.timer.wait_for_request(4));
  rig.watch.stop();
  EXPECT_EQ(rig.timer.requested(), (std::vector<long long>{60, 840, 840, 840}));
  EXPECT_EQ(rig.shown.size(), 2u);
}

TEST(Watches, QuitStopsBothWithinASecond) {
  AppFixture f;
  ASSERT_TRUE(f.db->set_setting("health_watch_enabled", "true"));
  struct Quiet final : PushTarget {
    void push(std::string_view, const std::optional<Json>&) override {}
    void open_address(const std::string&, const std::filesystem::path&) override {}
  } window;
  f.api->set_window(&window);  // both watches now wait out their first minute on the real timer
  const auto started = std::chrono::steady_clock::now();
  // Destroying the api has to wake both watches out of their first waits, since sitting them out
  // would take far longer than the second allowed. It also happens while window still exists.
  f.api.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

}  // namespace
}  // namespace tavro::app
