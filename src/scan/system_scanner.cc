/*
 * Gathers disk, temp, start-up, process and duplicate figures through the platform interfaces and
 * joins them into one ScanRecord. run_full_scan calls the single scans in a fixed order, then
 * derives totals, the issue count and the display texts from their results. A failed disk reading
 * or duplicate search ends the full scan, while an unreadable process list or memory size only
 * leaves its part empty or 0. The scans are const and keep no results in the scanner.
 */
#include "scan/system_scanner.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "base/rounding.h"
#include "scan/size.h"
#include "scan/tables.h"
#include "scan/tree_removal.h"
#include "storage/thresholds.h"

namespace tavro::scan {

namespace fs = std::filesystem;
using storage::GB;
using storage::MB;

namespace {

std::string one_decimal_gb(double value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f GB", value);
  return buf;
}

double to_gb1(std::uint64_t bytes) { return round1(static_cast<double>(bytes) / GB); }

}  // namespace

// PROTECTED and TEMP_TARGETS are declared first in the class and so are initialised first. They
// must read the parameter platform, since the member platform_ is not yet bound at that point. The
// scanner keeps references, so all four arguments have to outlive it.
SystemScanner::SystemScanner(platform::Platform& platform, const platform::SystemProbe& probe,
                             const platform::Autostart& autostart, const platform::FileOwnership& ownership)
    : PROTECTED(ProtectedRoots::for_platform(platform.env, platform.folders)),
      TEMP_TARGETS(build_temp_targets(platform.env, platform.folders, ownership)),
      platform_(platform),
      probe_(probe),
      autostart_(autostart),
      ownership_(ownership) {}

// A variable that is set but empty counts as unset, so the fallback is tried. The result can still
// be empty, and callers that need a name test for that.
std::string SystemScanner::env_or(const char* name, const char* fallback_var) const {
  if (auto v = platform_.env.get(name); v && !v->empty()) return *v;
  if (fallback_var) return platform_.env.get(fallback_var).value_or("");
  return {};
}

Result<DiskRecord> SystemScanner::scan_disk() const {
  const auto usage = probe_.disk_usage(probe_.system_drive());
  if (!usage) return std::unexpected(usage.error());
  const std::uint64_t total = usage->total_bytes;
  // Caps free at the total, because the unsigned subtraction below would wrap to a huge used
  // figure if free were larger.
  const std::uint64_t free = std::min(usage->free_bytes, total);
  DiskRecord d;
  d.free_gb = to_gb1(free);
  d.used_gb = to_gb1(total - free);
  d.total_gb = to_gb1(total);
  // The zero check avoids dividing by zero. With 30 of 200 units free this gives 15.
  d.pct_free = total == 0 ? 0 : round_whole(static_cast<double>(free) / static_cast<double>(total) * 100.0);
  d.fmt_free = one_decimal_gb(d.free_gb);
  d.fmt_used = one_decimal_gb(d.used_gb);
  return d;
}

std::vector<TempItem> SystemScanner::scan_temp() const {
  std::vector<TempItem> items;
  for (const TempTarget& t : TEMP_TARGETS) {
    if (t.path.empty()) continue;
    std::error_code ec;
    // A target that is itself a link is not measured: cleanup never follows it, so its size
    // would be a figure cleanup cannot free.
    const fs::file_status st = fs::symlink_status(t.path, ec);
    // A missing folder, a plain file or a link ends here, as does a target under a protected root;
    // none of them makes the scan fail.
    if (ec || !fs::is_directory(st) || is_protected(t.path)) continue;
    // Targets marked owned_only are measured with the shared temp rule, which is built from the
    // current time, so their size can change between scans even when the files do not.
    const std::int64_t size = t.owned_only ? platform::measure_tree(t.path, shared_temp_rule(platform_.clock.now()))
                                           : dir_size(t.path);
    if (size <= 0) continue;
    items.push_back(TempItem{t.name_en, t.name_ja, t.path.string(), size, fmt_size(size), t.safe, t.category});
  }
  // Largest first; the stable sort keeps targets of equal size in table order.
  std::stable_sort(items.begin(), items.end(), [](const TempItem& a, const TempItem& b) { return a.size > b.size; });
  return items;
}

std::vector<StartupEntry> SystemScanner::scan_startup() const {
  std::vector<StartupEntry> out;
  for (const platform::AutostartEntry& e : autostart_.list_entries()) {
    out.push_back(StartupEntry{e.name, e.command, is_it_managed(e.name)});
  }
  return out;
}

std::vector<ProcessEntry> SystemScanner::scan_processes() const {
  auto listed = probe_.list_processes();
  // An unreadable process list becomes an empty one, so run_full_scan must check for empty before
  // it looks at the first entry.
  if (!listed) return {};
  std::vector<ProcessEntry> out;
  out.reserve(listed->size());
  for (const platform::ProcessInfo& p : *listed) {
    out.push_back(ProcessEntry{p.name, round_whole(static_cast<double>(p.resident_bytes) / MB)});
  }
  // The order goes by rounded megabytes, so processes that round to the same figure stay in the
  // probe's order. Sorting has to come before the cut to 10, and it puts the largest process in
  // front, where the issue count looks for it.
  std::stable_sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.mem_mb > b.mem_mb; });
  if (out.size() > 10) out.resize(10);
  return out;
}

std::int64_t SystemScanner::scan_total_ram() const {
  const auto bytes = probe_.installed_memory();
  return bytes ? round_whole(static_cast<double>(*bytes) / GB) : 0;
}

Result<std::vector<DuplicateGroup>> SystemScanner::scan_duplicates(const fs::path& scan_path, std::size_t max_files,
                                                                   std::int64_t min_size,
                                                                   const ProgressCallback& progress_cb) const {
  // A protected folder gives an empty success rather than an error, and progress_cb is not called.
  if (is_protected(scan_path)) return std::vector<DuplicateGroup>{};
  return group_duplicates(collect_candidates(scan_path, max_files, min_size), progress_cb);
}

// Builds the record step by step and returns it only when complete; on failure the partly filled
// record is dropped. Without duplicates, progress_cb is never called and the duplicate totals stay
// 0.
Result<ScanRecord> SystemScanner::run_full_scan(bool include_dupes, const ProgressCallback& progress_cb) const {
  ScanRecord r;
  std::cout << "  [1/5] Disk..." << std::endl;
  auto disk = scan_disk();
  if (!disk) return std::unexpected(disk.error());
  r.disk = std::move(*disk);

  std::cout << "  [2/5] Temp and cache..." << std::endl;
  r.temp_items = scan_temp();
  for (const TempItem& t : r.temp_items) r.total_temp += t.size;

  std::cout << "  [3/5] Startup apps..." << std::endl;
  r.startup = scan_startup();
  // The conditional picks the vector to append to. Entries are copied, so r.startup still holds
  // the full list.
  for (const StartupEntry& e : r.startup) (e.it_managed ? r.it_apps : r.personal_apps).push_back(e);

  std::cout << "  [4/5] RAM processes..." << std::endl;
  r.processes = scan_processes();
  r.total_ram_gb = scan_total_ram();

  if (include_dupes) {
    const fs::path downloads = platform_.folders.downloads();
    std::cout << "  [5/5] Duplicate scan (" << downloads.string() << ")..." << std::endl;
    auto dupes = scan_duplicates(downloads, 1500, 50000, progress_cb);
    // A cancel reported by progress_cb comes back through here as an ordinary error.
    if (!dupes) return std::unexpected(dupes.error());
    r.dupes = std::move(*dupes);
  } else {
    std::cout << "  [5/5] Duplicate scan skipped." << std::endl;
  }
  for (const DuplicateGroup& g : r.dupes) r.total_dupes += g.saveable_bytes;

  // Each comparison adds 0 or 1, and all are strict, so a figure exactly at its threshold is no
  // issue. Low disk space and too much temp data alone give 2, which scores 100 - 40 = 60.
  r.issues = int(r.disk.pct_free < storage::DISK_PCT_WARN) + int(r.total_temp > storage::TEMP_SIZE_WARN) +
             int(r.total_dupes > storage::DUPES_SIZE_HIGH) +
             int(r.personal_apps.size() > static_cast<std::size_t>(storage::STARTUP_COUNT_WARN)) +
             int(!r.processes.empty() && r.processes.front().mem_mb > storage::PROCESS_RAM_HIGH_MB);

  r.generated_at = format_datetime_minutes(platform_.clock.local_now());
  r.computer = env_or("COMPUTERNAME", nullptr);
  if (r.computer.empty()) r.computer = probe_.host_name();
  r.user = env_or("USERNAME", "USER");
  r.total_temp_fmt = fmt_size(r.total_temp);
  r.total_dupes_fmt = fmt_size(r.total_dupes);
  // Adds bytes, not the rounded texts, so the shown parts need not add up: 1500 bytes of temp
  // files and 1500 of duplicates each show as "1 KB", but their sum shows as "3 KB".
  r.total_freeable = r.total_temp + r.total_dupes;
  r.total_freeable_fmt = fmt_size(r.total_freeable);
  r.dupe_groups_count = static_cast<std::int64_t>(r.dupes.size());
  return r;
}

SystemInfo SystemScanner::get_system_info() const {
  SystemInfo s;
  s.computer = env_or("COMPUTERNAME", nullptr);
  if (s.computer.empty()) s.computer = probe_.host_name();
  if (s.computer.empty()) s.computer = "Unknown";
  s.user = env_or("USERNAME", "USER");
  if (s.user.empty()) s.user = "Unknown";
  s.os = probe_.os_description();
  if (s.os.empty()) s.os = "Linux";
  s.cpu = probe_.cpu_description();
  s.ram_gb = scan_total_ram();
  // When the disk cannot be read both figures stay 0 and the rest is still returned, whereas
  // run_full_scan gives up in that case.
  if (const auto usage = probe_.disk_usage(probe_.system_drive())) {
    s.disk_total_gb = to_gb1(usage->total_bytes);
    s.disk_free_gb = to_gb1(usage->free_bytes);
  }
  return s;
}

}  // namespace tavro::scan
