#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "scan/scan_record.h"

namespace tavro::scan {

// Called with (files done, files to do). A failure stops the search at once and is handed back
// unchanged by the search (this is how a running scan is cancelled).
using ProgressCallback = std::function<Result<>(int done, int total)>;

struct Candidate {
  std::filesystem::path path;
  std::int64_t size = 0;
};

// Files of at least min_size bytes below the folder, walking top-down in listing order; folders
// of SKIP_DIRS and symbolic links (to files or folders) are left out; the walk stops after the
// folder that brings the count to max_files, and the first max_files are kept.
std::vector<Candidate> collect_candidates(const std::filesystem::path& folder, std::size_t max_files,
                                          std::int64_t min_size);

// Groups of files with equal content: groups in the order their first file comes, files in
// candidate order, then the largest saving first. Progress is reported before candidates 0, 100,
// 200 ... are taken on, and no file at or past that number is read before the call returns.
// Only files that share their size and first bytes with another candidate are read in full, by
// several threads; files are grouped once their bytes compare equal.
Result<std::vector<DuplicateGroup>> group_duplicates(const std::vector<Candidate>& candidates,
                                                     const ProgressCallback& progress_cb);

// The content key of a candidate: its path, its first bytes, and whether those are its whole
// content. Absent when the file cannot be read. Called by several threads at once.
using ContentKey = std::function<std::optional<std::string>(const std::filesystem::path&, std::string_view head, bool whole)>;

// group_duplicates with another key than the content hash (tests give keys that collide).
Result<std::vector<DuplicateGroup>> group_duplicates_keyed(const std::vector<Candidate>& candidates,
                                                           const ProgressCallback& progress_cb, const ContentKey& key);

}  // namespace tavro::scan
