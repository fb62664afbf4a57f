/*
 * Plain value types that carry scan figures between the scanner and its users.
 * SystemScanner::run_full_scan fills a ScanRecord, and ScanService turns it into the report, the
 * history row and the page's payload. SystemInfo and DeletionResult stand apart from that record.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::scan {

struct DiskRecord {
  double free_gb = 0;  // one decimal
  double used_gb = 0;
  double total_gb = 0;
  // Whole percent from 0 to 100, worked out from the byte counts rather than the rounded GB
  // figures; 0 when the total is 0.
  std::int64_t pct_free = 0;
  std::string fmt_free;  // "12.3 GB"
  std::string fmt_used;
};

struct TempItem {
  std::string name_en;
  std::string name_ja;
  std::string path;
  std::int64_t size = 0;
  std::string size_fmt;
  bool safe = true;
  std::string category;
};

struct StartupEntry {
  std::string name;
  std::string command;
  bool it_managed = false;
};

struct ProcessEntry {
  std::string name;
  std::int64_t mem_mb = 0;
};

struct DuplicateFile {
  std::string path;
  std::int64_t size = 0;
  std::string name;
};

struct DuplicateGroup {
  std::vector<DuplicateFile> files;
  std::int64_t count = 0;
  std::int64_t total_bytes = 0;
  std::int64_t saveable_bytes = 0;  // all but the largest copy
  std::string saveable_fmt;
  std::string total_fmt;
};

struct ScanRecord {
  std::string generated_at;  // "YYYY-MM-DD HH:MM"
  std::string computer;
  std::string user;
  DiskRecord disk;
  std::vector<TempItem> temp_items;
  std::int64_t total_temp = 0;
  std::string total_temp_fmt;
  std::vector<StartupEntry> startup;
  // Together with personal_apps this splits startup in two: every entry is copied into exactly one
  // of them by its it_managed flag.
  std::vector<StartupEntry> it_apps;
  std::vector<StartupEntry> personal_apps;
  std::vector<ProcessEntry> processes;
  // 0 when the installed memory cannot be read.
  std::int64_t total_ram_gb = 0;
  std::vector<DuplicateGroup> dupes;
  std::int64_t total_dupes = 0;
  std::string total_dupes_fmt;
  std::int64_t total_freeable = 0;
  std::string total_freeable_fmt;
  // 0 to 5, one for each threshold passed; each costs 20 points of the score.
  int issues = 0;
  std::int64_t dupe_groups_count = 0;
};

struct SystemInfo {
  std::string computer;
  std::string user;
  std::string os;
  std::string cpu;
  std::int64_t ram_gb = 0;
  double disk_total_gb = 0;
  double disk_free_gb = 0;
};

struct DeletionResult {
  std::string path;
  std::string status;  // "skipped", "missing", "deleted", "partial" or "failed"
  std::int64_t freed = 0;
  std::string error;
};

}  // namespace tavro::scan
