#pragma once

#include <cstddef>
#include <optional>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "platform/clock.h"
#include "platform/file_moves.h"
#include "scan/protected_roots.h"

namespace tavro::files {

inline constexpr std::size_t SCAN_MAX_FILES = 2000;

// The folder scan result: the files lying directly in the folder, grouped by category, largest
// category first. On failure only `error` and an empty `categories`.
Json scan_folder(const std::filesystem::path& folder, const scan::ProtectedRoots& roots, const platform::Clock& clock,
                 std::size_t max_files = SCAN_MAX_FILES);

// "device:inode:size:mtime", what a file looked like when it was listed; a move compares it
// with what lies at the path then, so a file replaced or changed in between is left alone.
std::string file_stamp(const platform::FileIdentity& id);

}  // namespace tavro::files

namespace tavro::files {

// The scan payload's Downloads summary of a folder scan: absent when the scan failed or found
// nothing.
std::optional<Json> downloads_summary(const Json& scan_result);

}  // namespace tavro::files
