#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/result.h"
#include "platform/autostart.h"
#include "platform/file_ownership.h"
#include "platform/platform.h"
#include "platform/system_probe.h"
#include "scan/duplicates.h"
#include "scan/protected_roots.h"
#include "scan/scan_record.h"
#include "scan/temp_targets.h"
#include "scan/tree_removal.h"

namespace tavro::scan {

// Takes stock of the machine for the health check. Only cleanup_temp_files changes anything.
// The protected roots and the temp targets are fixed when the scanner is made.
class SystemScanner {
 public:
  SystemScanner(platform::Platform& platform, const platform::SystemProbe& probe,
                const platform::Autostart& autostart, const platform::FileOwnership& ownership);

  const ProtectedRoots PROTECTED;
  const std::vector<TempTarget> TEMP_TARGETS;

  bool is_protected(const std::filesystem::path& path) const { return PROTECTED.is_protected(path); }

  Result<DiskRecord> scan_disk() const;
  std::vector<TempItem> scan_temp() const;
  std::vector<StartupEntry> scan_startup() const;
  std::vector<ProcessEntry> scan_processes() const;
  std::int64_t scan_total_ram() const;
  // Fails only when progress_cb fails (the failure is handed back as it is).
  Result<std::vector<DuplicateGroup>> scan_duplicates(const std::filesystem::path& scan_path,
                                                      std::size_t max_files = 1500, std::int64_t min_size = 50000,
                                                      const ProgressCallback& progress_cb = {}) const;
  // Fails when the disk figures cannot be read or progress_cb fails. Writes one line per step to
  // standard output.
  Result<ScanRecord> run_full_scan(bool include_dupes = true, const ProgressCallback& progress_cb = {}) const;
  SystemInfo get_system_info() const;
  // One entry per path, in the given order; never stops at a failing path.
  std::vector<DeletionResult> cleanup_temp_files(const std::vector<std::filesystem::path>& paths) const;
  // Where a deletion may act: below the home folder and the temp targets; never the home folder
  // or the shared temp folder themselves.
  DeletionScope deletion_scope() const;

 private:
  DeletionResult delete_one(const std::filesystem::path& path) const;
  std::string env_or(const char* name, const char* fallback_var) const;

  platform::Platform& platform_;
  const platform::SystemProbe& probe_;
  const platform::Autostart& autostart_;
  const platform::FileOwnership& ownership_;
};

}  // namespace tavro::scan
