// scan, history and report: the commands that work in Tavro's data folder, with the same scan
// job, history and reports as the window.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app/data_open.h"
#include "app/test_hooks.h"
#include "base/json.h"
#include "cli/commands.h"
#include "cli/progress_bar.h"
#include "platform/crash_hooks.h"
#include "platform/linux/linux_platform.h"
#include "scan/report.h"
#include "scan/scan_service.h"
#include "scan/system_scanner.h"
#include "storage/database.h"

namespace tavro::cli {

namespace fs = std::filesystem;

namespace {

// The end of a scan job, as its pushes tell it.
struct JobEnd {
  // Guards event and argument, which the job's push writes while run_scan waits for them.
  std::mutex mutex;
  std::condition_variable changed;
  std::string event;  // onScanDone, onScanError or onScanCancelled; empty while it runs
  Json argument;

  // Pushes other than the three endings are dropped, so event turns non-empty only when the job is
  // over. A push without an argument stores a null value.
  void set(std::string_view fn, const std::optional<Json>& arg) {
    if (fn != "onScanDone" && fn != "onScanError" && fn != "onScanCancelled") return;
    {
      std::lock_guard lock(mutex);
      event = fn;
      argument = arg.value_or(Json());
    }
    // Notified after the lock is released, so the woken waiter can take the mutex at once.
    changed.notify_all();
  }
};

// A Ctrl+C during the scan cancels it; the job then ends as the page's cancel would end it.
std::atomic<scan::ScanService*> cancel_target{nullptr};

// The thread is detached because a request may never come, and joining it would then hold up the
// exit. It reads cancel_target only after the request has arrived; null means there is no scan to
// cancel.
void cancel_on_termination_request() {
  std::thread([] {
    platform::wait_for_termination_request();
    if (scan::ScanService* s = cancel_target.load()) s->cancel_scan();
  }).detach();
}

// Reads end without taking its mutex, so it is called only once the job is over, after wait_idle
// in run_scan.
int print_scan_outcome(const Invocation& inv, const JobEnd& end, storage::Database& db) {
  if (end.event == "onScanCancelled") {
    print_error("the scan was cancelled");
    return EXIT_FAILED;
  }
  if (end.event != "onScanDone") {
    print_error("the scan failed: " + (end.argument.is_string() ? end.argument.get<std::string>() : std::string("unknown error")));
    return EXIT_FAILED;
  }
  const Json& p = end.argument;
  // With --json the pushed outcome is printed as it came, with no look into the database.
  if (inv.has("--json")) {
    write_out(p.dump(2) + "\n");
    return EXIT_DONE;
  }
  std::string summary;
  // The summary is taken from the stored scan row. If the row can't be read or holds no text
  // there, the line is printed with an empty summary.
  if (auto row = db.get_scan(p.value("scanId", "")); row && row->is_object() && (*row)["summary"].is_string())
    summary = (*row)["summary"].get<std::string>();
  write_out("Score: " + std::to_string(p.value("score", 0)) + "/100 (" + p.value("scoreLabel", "") + ")\n" +
            "Summary: " + summary + "\n" + "Report: " + p.value("reportPath", "") + "\n");
  return EXIT_DONE;
}

// The data folder and its database, or a message and EXIT_FAILED.
std::optional<app::OpenedData> open_or_say(platform::Platform& os) {
  auto data = app::open_data(os);
  if (!data) {
    print_error(data.error().message);
    return std::nullopt;
  }
  return std::move(*data);
}

}  // namespace

int run_scan(const Invocation& inv) {
  platform::block_termination_signals();  // before any thread starts, so that all inherit it
  platform::LinuxPlatform linux_platform;
  platform::Platform& os = linux_platform.services();
  auto data = open_or_say(os);
  if (!data) return EXIT_FAILED;

  const scan::SystemScanner scanner(os, linux_platform.probe(), linux_platform.autostart(), linux_platform.ownership());
  // Declared before the service because the push hook keeps a reference to it: locals are
  // destroyed in reverse order, so the service and its hooks go first.
  JobEnd end;
  scan::ScanHooks hooks;
  hooks.push = [&end](std::string_view fn, const std::optional<Json>& arg) { end.set(fn, arg); };
  hooks.render_report = [](const scan::ScanRecord& record) { return scan::report::generate(record); };
  hooks.drive_label = linux_platform.probe().system_drive().string();
  hooks.progress_for_testing = app::scan_hold_for_testing(os.env);

  // The scanner writes a line per step to standard output; here they become the bar's words.
  StepCapture steps;
  // Restore puts the old buffer back on every way out, the early return included. It stands after
  // steps and before the service, so std::cout is given back once the service is gone but while
  // steps still exists.
  std::streambuf* const saved = std::cout.rdbuf(&steps);
  struct Restore {
    std::streambuf* saved;
    ~Restore() { std::cout.rdbuf(saved); }
  } restore{saved};

  scan::ScanService service(scanner, *data->db, os, data->paths.reports, std::move(hooks));
  const Json started = service.start_scan(inv.has("--quick"));
  // An answer without "ok" counts as a refusal.
  if (!started.value("ok", false)) {
    print_error("already scanning: a scan with this data folder is running (" + data->paths.base.string() + ")");
    return EXIT_FAILED;
  }
  // Stored before the waiting thread starts, so that a request arriving at once finds the service.
  cancel_target.store(&service);
  cancel_on_termination_request();

  ProgressBar bar;
  {
    std::unique_lock lock(end.mutex);
    while (end.event.empty()) {
      if (bar.shown()) {
        // The lock is given up while drawing, so that the job's push can record its end meanwhile.
        // Such an end isn't missed, since wait_for tests the condition before it sleeps.
        lock.unlock();
        bar.draw(service.get_scan_progress().value("pct", 0), steps.last_line());
        lock.lock();
      }
      // Wakes at the end of the job or after 100 ms, which sets the pace of the redraws. Without a
      // terminal the loop only waits.
      end.changed.wait_for(lock, std::chrono::milliseconds(100), [&end] { return !end.event.empty(); });
    }
  }
  bar.clear();
  // The end is pushed from within the job, so this waits until the service itself has finished
  // before the outcome is read.
  service.wait_idle();
  cancel_target.store(nullptr);
  return print_scan_outcome(inv, end, *data->db);
}

int run_history(const Invocation& inv) {
  platform::LinuxPlatform linux_platform;
  auto data = open_or_say(linux_platform.services());
  if (!data) return EXIT_FAILED;
  auto rows = data->db->list_scans(50);
  if (!rows) {
    print_error("cannot read the history: " + rows.error().message);
    return EXIT_FAILED;
  }
  // Comes before the test for no rows, so an empty history is still valid JSON: "[]".
  if (inv.has("--json")) {
    write_out(rows->dump(2) + "\n");
    return EXIT_DONE;
  }
  if (rows->empty()) {
    write_out("No scans yet.\n");
    return EXIT_DONE;
  }
  // Shows a string without its JSON quotes, a null as "-" and other values as JSON writes them, so
  // a score of 87 becomes "87".
  const auto text = [](const OrderedJson& v) {
    if (v.is_string()) return v.get<std::string>();
    return v.is_null() ? std::string("-") : v.dump();
  };
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "%-14s %-20s %-10s %5s %6s\n", "ID", "STARTED", "STATUS", "SCORE", "ISSUES");
  out += line;
  for (const OrderedJson& r : *rows) {
    // The strings made by text() live until the end of this statement, which keeps the c_str()
    // pointers valid during the call. Indexing a const row can't add a key, so every row must
    // carry these five.
    std::snprintf(line, sizeof line, "%-14s %-20s %-10s %5s %6s\n", text(r["id"]).c_str(), text(r["start_time"]).c_str(),
                  text(r["status"]).c_str(), text(r["score"]).c_str(), text(r["issues"]).c_str());
    out += line;
  }
  write_out(out);
  return EXIT_DONE;
}

int run_report(const Invocation& inv) {
  platform::LinuxPlatform linux_platform;
  auto data = open_or_say(linux_platform.services());
  if (!data) return EXIT_FAILED;
  std::string path;
  if (inv.args.empty()) {
    // Without an ID the newest completed scan is taken, so a later cancelled or failed one doesn't
    // hide its report.
    auto rows = data->db->list_scans(1, 0, "completed");
    if (!rows) {
      print_error("cannot read the history: " + rows.error().message);
      return EXIT_FAILED;
    }
    if (rows->empty()) {
      print_error("no completed scan yet: run \"tavro-cli scan\" first");
      return EXIT_FAILED;
    }
    path = (*rows)[0].value("report_path", "");
  } else {
    auto row = data->db->get_scan(inv.args[0]);
    if (!row) {
      print_error("cannot read the history: " + row.error().message);
      return EXIT_FAILED;
    }
    // An unknown id comes back as a null row, while a failed read comes back as an error, hence
    // the two messages.
    if (row->is_null()) {
      print_error("no scan with the id " + inv.args[0]);
      return EXIT_FAILED;
    }
    // A null report_path leaves path empty, and the message below then gives the scan's status as
    // a hint.
    if ((*row)["report_path"].is_string()) path = (*row)["report_path"].get<std::string>();
    if (path.empty()) {
      print_error("the scan " + inv.args[0] + " has no report (" + (*row).value("status", "unknown") + ")");
      return EXIT_FAILED;
    }
  }
  std::error_code ec;
  // The history can outlive its report files, so the path is checked before it is printed. The
  // form with ec returns false on an error instead of throwing.
  if (path.empty() || !fs::is_regular_file(path, ec)) {
    print_error("the report " + path + " is no longer there");
    return EXIT_FAILED;
  }
  write_out(path + "\n");
  return EXIT_DONE;
}

}  // namespace tavro::cli
