#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "base/result.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "storage/sqlite_transaction.h"

namespace tavro::storage {

// The setting that says the legacy history file has been imported.
inline constexpr std::string_view LEGACY_IMPORTED_KEY = "legacy_history_imported";

// "data/dovrakel.db" below the per-user data folder.
std::filesystem::path database_file(const std::filesystem::path& data_folder);

// The scan history, the settings and the remembered facts, in one SQLite file.
//
// Every operation opens a connection of its own and does its work in one transaction, so one
// Database may be used from any number of threads at once. A database failure (a lock held past
// the busy timeout, a full disk, a damaged file) comes back as a failed Result carrying SQLite's
// message; nothing is retried. Rows come back as JSON objects keyed by column name in column
// order.
class Database {
 public:
  // Does not touch the file; call init_db (or use open) before anything else.
  Database(std::filesystem::path path, platform::Clock& clock, platform::Random& random);

  // Creates the file's folder with its parents, then runs init_db.
  static Result<Database> open(std::filesystem::path path, platform::Clock& clock, platform::Random& random);

  const std::filesystem::path& path() const { return path_; }

  Result<void> init_db();

  // Scans.
  Result<std::string> create_scan(std::optional<std::string> scan_id = std::nullopt);
  // A missing row is no error: nothing changes.
  Result<void> complete_scan(std::string_view scan_id, std::int64_t score, std::int64_t issues,
                             std::string_view summary, const OrderedJson& data, std::string_view report_path,
                             std::int64_t duration_ms);
  Result<void> fail_scan(std::string_view scan_id, std::string_view error_msg);
  // The whole row (data_json as text), or null.
  Result<OrderedJson> get_scan(std::string_view scan_id);
  // An array of rows without data_json and created_at, newest start_time first.
  Result<OrderedJson> list_scans(std::int64_t limit = 50, std::int64_t offset = 0,
                                 std::optional<std::string> status = std::nullopt);
  // The stored scan record, or null when there is none.
  Result<OrderedJson> get_scan_data(std::string_view scan_id);
  Result<bool> delete_scan(std::string_view scan_id);
  // Returns the number of rows removed. With `keep_imported`, the rows imported from the legacy
  // history file ("migrated-…") stay whatever their age.
  Result<std::int64_t> delete_old_scans(std::int64_t retention_days, bool keep_imported = false);
  Result<std::int64_t> scan_count();

  // User memory.
  Result<std::int64_t> remember_fact(std::string_view fact, std::optional<std::string> category = std::nullopt,
                                     std::string_view source = "observed", double confidence = 0.5);
  Result<std::int64_t> forget_fact(const std::variant<std::int64_t, std::string>& fact_or_id);
  Result<OrderedJson> list_memory(std::int64_t limit = 50, std::optional<std::string> category = std::nullopt,
                                  double min_confidence = 0.0);
  Result<std::int64_t> clear_memory(std::optional<std::string> category = std::nullopt);
  Result<std::int64_t> memory_count();

  // Settings.
  Result<std::string> get_setting(std::string_view key);
  Result<void> set_setting(std::string_view key, std::string_view value);
  Result<std::map<std::string, std::string>> get_all_settings();
  // settings must be an object; each value is stored in its text form (see setting_text).
  Result<void> set_settings(const Json& settings);

  // Imports the legacy scan-history text file once; returns the number of rows added.
  Result<std::int64_t> migrate_from_txt(const std::filesystem::path& txt_path);
  // The same, with what was left out: lines that are not scan lines, and lines past the limit.
  // Once a file has been read the database remembers it (LEGACY_IMPORTED_KEY), so history the
  // user deletes never comes back from it.
  struct LegacyImport {
    std::int64_t added = 0;
    std::int64_t skipped = 0;
    bool already_done = false;
  };
  Result<LegacyImport> import_legacy_history(const std::filesystem::path& txt_path);

  // Scans a previous process left "running" (it ended before they did): marked failed with
  // `reason` as their summary. Returns how many.
  Result<std::int64_t> fail_abandoned_scans(std::string_view reason);

 private:
  template <class Work>
  auto read(Work&& work) {
    return sqlite::with_transaction(path_, sqlite::TransactionKind::kRead, std::forward<Work>(work));
  }
  template <class Work>
  auto write(Work&& work) {
    return sqlite::with_transaction(path_, sqlite::TransactionKind::kWrite, std::forward<Work>(work));
  }
  std::string now_text() const;
  Result<void> store_completed_scan(std::string_view scan_id, std::int64_t score, std::int64_t issues,
                                    std::string_view summary, std::string data_json, std::string_view report_path,
                                    std::int64_t duration_ms);

  std::filesystem::path path_;
  platform::Clock* clock_;
  platform::Random* random_;
};

}  // namespace tavro::storage
