// One scan at a time between the window's process and the command line: the scan job holds a
// lock file in the data folder, whichever process runs it.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/json.h"
#include "cli_fixture.h"
#include "fakes/fake_autostart.h"
#include "fakes/fake_file_ownership.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_system_probe.h"
#include "scan/scan_service.h"
#include "scan/system_scanner.h"
#include "storage/database.h"

namespace tavro::cli {
namespace {

using namespace std::chrono_literals;

// The window's side: a scan service of this process over the same data folder.
class WindowAndCommandLine : public CliHome {
 protected:
  // The base class is built first, so home() is usable here, and platform_ and the fakes are
  // declared before scanner_, which is built from them.
  WindowAndCommandLine() : platform_(home()), scanner_(platform_.services, probe_, autostart_, ownership_) {
    fs::create_directories(data() / "data");
    db_.emplace(std::move(*storage::Database::open(data() / "data" / "dovrakel.db", platform_.clock, platform_.random)));
    hooks_.render_report = [](const scan::ScanRecord&) { return std::string("<html></html>"); };
  }
  scan::ScanService& window() {
    // Built on first use, so that a test can still add to hooks_ before the service receives them.
    if (!window_) window_.emplace(scanner_, *db_, platform_.services, data() / "reports", hooks_);
    return *window_;
  }
  bool cli_scan_running() {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < limit) {
      // Parsing without exceptions turns unreadable output into a value that is no array, which
      // just means another try until the 60 seconds are over.
      const Json rows = Json::parse(cli({"history", "--json"}).out, nullptr, false);
      if (rows.is_array())
        for (const Json& r : rows)
          if (r.value("status", "") == "running") return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  fakes::FakePlatform platform_;
  fakes::FakeSystemProbe probe_;
  fakes::FakeAutostart autostart_;
  fakes::FakeFileOwnership ownership_;
  scan::SystemScanner scanner_;
  std::optional<storage::Database> db_;
  scan::ScanHooks hooks_;
  // Declared last and therefore destroyed first, before the database, the scanner and the fakes it
  // was built from.
  std::optional<scan::ScanService> window_;
};

TEST_F(WindowAndCommandLine, TheWindowsScanTurnsTheCommandLineAway) {
  write(downloads() / "held.bin", 60000, 'h');
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false, open = false;
  // The first call holds the scan until open is set; later calls pass straight through, since open
  // stays true. The hook refers to locals of this test, so the scan must be over before they go,
  // which wait_idle below sees to.
  hooks_.progress_for_testing = [&] {
    std::unique_lock lock(mutex);
    reached = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  };
  ASSERT_EQ(window().start_scan(false), (Json{{"ok", true}}));
  {
    std::unique_lock lock(mutex);
    // start_scan returns while the job runs, so the command line is tried only after the job is
    // known to be inside the hook.
    changed.wait(lock, [&] { return reached; });
  }
  const auto refused = cli({"scan", "--quick"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_TRUE(refused.err.find("already scanning") != std::string::npos) << refused.err;
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  changed.notify_all();
  window().wait_idle();
  EXPECT_EQ(cli({"scan", "--quick"}).exit_code, 0);
}

TEST_F(WindowAndCommandLine, TheCommandLinesScanTurnsTheWindowAndASecondCommandLineAway) {
  const fs::path hold = hold_scans();
  platform::RunOptions quiet;
  quiet.capture_output = false;
  auto first = runner_->popen({TAVRO_CLI, "scan"}, quiet);
  ASSERT_TRUE(first.has_value());
  // A started process need not have begun its scan yet. Its row with the status running shows that
  // it has.
  ASSERT_TRUE(cli_scan_running());

  EXPECT_EQ(window().start_scan(true), (Json{{"ok", false}, {"reason", "already scanning"}}));
  EXPECT_FALSE(window().scanning());
  const auto second = cli({"scan", "--quick"});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_TRUE(second.err.find("already scanning") != std::string::npos) << second.err;

  fs::remove(hold);
  // The child must have ended before the window tries again, or its scan could still hold the lock
  // file.
  EXPECT_EQ((*first)->wait(), 0);
  // The guard ends with the job.
  EXPECT_EQ(window().start_scan(true), (Json{{"ok", true}}));
  window().wait_idle();
}

}  // namespace
}  // namespace tavro::cli
