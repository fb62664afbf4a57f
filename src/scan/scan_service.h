#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/task_group.h"
#include "platform/platform.h"
#include "scan/scan_record.h"
#include "scan/system_scanner.h"

namespace tavro::storage {
class Database;
}

namespace tavro::scan {

// What the scan job needs from the rest of the application.
struct ScanHooks {
  std::function<void(std::string_view function, const std::optional<Json>& argument)> push;
  std::function<void(const std::string& title, const std::string& message)> notify;
  std::function<std::string(const ScanRecord& record)> render_report;
  // The organizer's summary of a folder; absent until the organizer is there, or when it fails.
  std::function<std::optional<OrderedJson>(const std::filesystem::path& folder)> summarize_folder;
  // Rebuilds the assistant's context text from the record; a failure is ignored.
  std::function<void(const OrderedJson& record)> refresh_context;
  std::string drive_label = "/";
  // Called at each progress step of the duplicate search, before the cancel check (and once at
  // the start of a quick scan, which has no steps): lets a test hold a scan until it has seen
  // the state it needs.
  std::function<void()> progress_for_testing;
};

// The file beside the reports folder that a running scan job keeps locked, in any process.
inline constexpr const char* SCAN_LOCK_FILE = "scan.lock";

// The full scan as a background job, its progress and cancel, and the scan history.
class ScanService {
 public:
  ScanService(const SystemScanner& scanner, storage::Database& db, platform::Platform& platform,
              std::filesystem::path reports_dir, ScanHooks hooks);
  ~ScanService();  // cancels a running job and waits for it
  ScanService(const ScanService&) = delete;
  ScanService& operator=(const ScanService&) = delete;

  // Bridge methods. start_scan answers "already scanning" while a job runs here or in another
  // process with the same data folder.
  Json start_scan(bool no_dupes);
  Json cancel_scan();
  Json get_scan_progress() const;
  Json get_history() const;
  bool delete_history_item(const std::string& scan_id);
  Json get_scan_detail(const std::string& scan_id) const;

  // The record (with its score) of the last scan completed in this run; null before that.
  std::shared_ptr<const OrderedJson> last_scan_data() const;
  // The id of the scan most recently started in this run (also when it later failed).
  std::string scan_id() const;
  bool scanning() const { return scanning_.load(); }
  // Waits until no job runs (tests, shutdown).
  void wait_idle() { jobs_.wait_all(); }

 private:
  void run_job(bool no_dupes);
  void complete_job(const ScanRecord& record, bool with_dupes, std::chrono::steady_clock::time_point started,
                    const std::string& id);
  void push(std::string_view function, const std::optional<Json>& argument = std::nullopt) const;

  const SystemScanner& scanner_;
  storage::Database& db_;
  platform::Platform& platform_;
  std::filesystem::path reports_dir_;
  ScanHooks hooks_;

  std::atomic<bool> scanning_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<int> pct_{0};
  std::atomic<int> done_{0};
  std::atomic<int> total_{0};
  mutable std::mutex state_mutex_;  // the two values below are replaced as a whole
  std::string scan_id_;
  std::shared_ptr<const OrderedJson> last_scan_data_;
  TaskGroup jobs_;  // last: joined before the rest goes away
};

}  // namespace tavro::scan
