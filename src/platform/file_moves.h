#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavro::platform {

// What identifies one regular file: where it lives on disk, and what it looked like.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;  // last modification, nanoseconds since the epoch

  bool same_file(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
  bool operator==(const FileIdentity&) const = default;
};

// The identity of a regular file at the path (a link is not followed); absent when there is no
// regular file there.
std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path);
// True when anything at all (a link included) has this name.
bool path_taken(const std::filesystem::path& path);

enum class RenameOutcome { done, exists, cross_device, failed };
struct RenameResult {
  RenameOutcome outcome = RenameOutcome::failed;
  std::string error;  // the system's text when failed
};

// Renames within one file system and never replaces: a taken name answers `exists`, another
// file system answers `cross_device`. File systems without an atomic no-replace rename get a
// hard link and an unlink instead, which is atomic too.
RenameResult rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the file's bytes, permission bits and times into `to`, which must not exist yet (it is
// created exclusively), and flushes the copy to the disk. A failed copy leaves no file behind.
Result<void> copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes one file (never a folder); a file already gone counts as removed.
Result<void> remove_file(const std::filesystem::path& path);

// Appends the bytes with one write to the end of the file, creating it; `sync` flushes the file
// to the disk before returning.
Result<void> append_to_file(const std::filesystem::path& path, std::string_view bytes, bool sync);

// Replaces the file's content as a whole: the bytes go to a temporary file beside it, which is
// renamed over it, so a reader (or a killed writer) sees the old content or the new one. `sync`
// flushes the new content to the disk before the rename.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes, bool sync = false);

}  // namespace tavro::platform
