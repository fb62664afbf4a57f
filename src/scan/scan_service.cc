#include "scan/scan_service.h"

#include <fstream>

#include "base/error_log.h"
#include "base/local_time.h"
#include "base/rounding.h"
#include "platform/file_lock.h"
#include "platform/data_folder.h"
#include "scan/scan_json.h"
#include "scan/scan_outcome.h"
#include "storage/database.h"

namespace tavro::scan {

namespace fs = std::filesystem;

namespace {
constexpr const char* kCancelled = "Cancelled by user";
}  // namespace

ScanService::ScanService(const SystemScanner& scanner, storage::Database& db, platform::Platform& platform,
                         fs::path reports_dir, ScanHooks hooks)
    : scanner_(scanner), db_(db), platform_(platform), reports_dir_(std::move(reports_dir)), hooks_(std::move(hooks)) {}

ScanService::~ScanService() {
  cancel_.store(true);
  jobs_.wait_all();
}

void ScanService::push(std::string_view function, const std::optional<Json>& argument) const {
  if (hooks_.push) hooks_.push(function, argument);
}

Json ScanService::start_scan(bool no_dupes) {
  const Json busy = {{"ok", false}, {"reason", "already scanning"}};
  // One atomic step, so the page, the tray and the schedule can never start two jobs.
  if (scanning_.exchange(true)) return busy;
  // Then the lock file beside the reports, held for the whole job, so that the window's process
  // and the command line never scan at once either.
  std::shared_ptr<platform::FileLock> held;
  if (auto lock = platform::try_lock_file(reports_dir_.parent_path() / SCAN_LOCK_FILE); !lock) {
    log_error("The scan runs without its cross-process guard: " + lock.error().message);
  } else if (!*lock) {
    scanning_.store(false);
    return busy;
  } else {
    held = std::move(*lock);
  }
  cancel_.store(false);
  jobs_.spawn("scan-job", [this, no_dupes, held]() mutable {
    struct Clear {
      ScanService* s;
      std::shared_ptr<platform::FileLock>& lock;
      ~Clear() {
        s->cancel_.store(false);
        lock.reset();
        s->scanning_.store(false);
      }
    } clear{this, held};
    run_job(no_dupes);
  });
  return {{"ok", true}};
}

Json ScanService::cancel_scan() {
  cancel_.store(true);
  return {{"ok", true}};
}

Json ScanService::get_scan_progress() const {
  return {{"scanning", scanning_.load()}, {"pct", pct_.load()}, {"done", done_.load()}, {"total", total_.load()}};
}

void ScanService::run_job(bool no_dupes) {
  const auto started = platform_.clock.steady_now();
  auto created = db_.create_scan();
  if (!created) {
    push("onScanError", Json(created.error().message));
    return;
  }
  const std::string id = *created;
  {
    std::lock_guard lock(state_mutex_);
    scan_id_ = id;
  }
  pct_.store(0);
  push("onScanStart");
  // A quick scan has no progress steps: a test that holds scans holds it here instead.
  if (no_dupes && hooks_.progress_for_testing) hooks_.progress_for_testing();

  auto fail_job = [&](const std::string& message) {
    if (auto failed = db_.fail_scan(id, message); !failed) log_error("Could not record the failed scan: " + failed.error().message);
  };

  ProgressCallback progress;
  if (!no_dupes) {
    progress = [this](int done, int total) -> Result<> {
      if (hooks_.progress_for_testing) hooks_.progress_for_testing();
      if (cancel_.load()) return fail(kCancelled);
      done_.store(done);
      total_.store(total);
      pct_.store(total == 0 ? 0 : static_cast<int>(round_whole(100.0 * done / total)));
      return {};
    };
  }

  Result<ScanRecord> record;
  try {
    record = scanner_.run_full_scan(!no_dupes, progress);
  } catch (const std::exception& e) {
    record = fail(e.what());
  }
  if (cancel_.load()) {
    fail_job(kCancelled);
    push("onScanCancelled");
    return;
  }
  if (!record) {
    fail_job(record.error().message);
    push("onScanError", Json(record.error().message));
    return;
  }
  try {
    complete_job(*record, !no_dupes, started, id);
  } catch (const std::exception& e) {
    fail_job(e.what());
    push("onScanError", Json(std::string(e.what())));
  }
}

void ScanService::complete_job(const ScanRecord& record, bool with_dupes, std::chrono::steady_clock::time_point started,
                               const std::string& id) {
  // The report.
  const std::string html = hooks_.render_report ? hooks_.render_report(record) : std::string();
  std::error_code ec;
  fs::create_directories(reports_dir_, ec);
  // Two scans can end within one second: the later report gets a number after the time rather
  // than writing over the earlier one (scans never run side by side, in one process or several).
  const std::string stem = "report-" + format_compact_stamp(platform_.clock.local_now());
  fs::path report = reports_dir_ / (stem + ".html");
  for (int n = 2; fs::exists(fs::symlink_status(report, ec)); ++n) report = reports_dir_ / (stem + "-" + std::to_string(n) + ".html");
  {
    platform::make_private_file(report, true);  // reports are for the user alone (0600)
    std::ofstream out(report, std::ios::binary | std::ios::trunc);
    out << html;
    out.close();
    if (!out) throw std::runtime_error("Could not write the report " + report.string());
  }
  // The scan's duration ends with its report; what follows is bookkeeping.
  const auto duration_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(platform_.clock.steady_now() - started).count();

  const int score = score_for_issues(record.issues);
  const fs::path downloads = platform_.folders.downloads();
  OrderedJson details = build_issue_details(record, downloads_check(downloads), hooks_.drive_label);
  OrderedJson data = to_json(record);
  data["score"] = score;
  // The page tells a quick scan from a full one that found no copies by this, and words the
  // findings of a scan it shows from the history with these.
  data["dupes_searched"] = with_dupes;
  data["issue_details"] = details;
  if (auto done = db_.complete_scan(id, score, record.issues, summary_line(record), data, report.string(), duration_ms);
      !done)
    throw std::runtime_error(done.error().message);

  OrderedJson payload = build_payload(record, {id, report, score, duration_ms, std::move(details)});
  if (with_dupes && hooks_.summarize_folder) {
    try {
      if (auto summary = hooks_.summarize_folder(downloads)) payload["orgScan"] = std::move(*summary);
    } catch (...) {
      // The Downloads summary is a nicety; the scan stands without it.
    }
  }

  auto kept = std::make_shared<const OrderedJson>(std::move(data));
  {
    std::lock_guard lock(state_mutex_);
    last_scan_data_ = kept;
  }
  if (hooks_.refresh_context) {
    try {
      hooks_.refresh_context(*kept);
    } catch (...) {
    }
  }
  const auto notifications = db_.get_setting("show_notifications");
  if (hooks_.notify && notifications && *notifications == "true")
    hooks_.notify("Scan Complete", "Score " + std::to_string(score) + "/100 · " + std::to_string(record.issues) +
                                       " issue(s) · " + record.total_freeable_fmt + " reclaimable");
  push("onScanDone", Json::parse(to_json_text(payload)));
}

Json ScanService::get_history() const {
  auto rows = db_.list_scans(50);
  if (!rows) throw std::runtime_error(rows.error().message);
  return Json::parse(to_json_text(*rows));
}

bool ScanService::delete_history_item(const std::string& scan_id) {
  auto deleted = db_.delete_scan(scan_id);
  if (!deleted) throw std::runtime_error(deleted.error().message);
  return *deleted;
}

Json ScanService::get_scan_detail(const std::string& scan_id) const {
  auto row = db_.get_scan(scan_id);
  if (!row) throw std::runtime_error(row.error().message);
  return Json::parse(to_json_text(*row));
}

std::shared_ptr<const OrderedJson> ScanService::last_scan_data() const {
  std::lock_guard lock(state_mutex_);
  return last_scan_data_;
}

std::string ScanService::scan_id() const {
  std::lock_guard lock(state_mutex_);
  return scan_id_;
}

}  // namespace tavro::scan
