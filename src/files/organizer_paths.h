#pragma once

#include <filesystem>
#include <string>

namespace tavro::files {

// Absolute, "." and ".." collapsed, no trailing separator; links are not resolved.
std::filesystem::path normalize_folder(const std::filesystem::path& path);

// The first 16 hexadecimal digits of the SHA-1 of the lower-cased absolute path.
std::string folder_key(const std::filesystem::path& folder);
// "{name}-{key}" for the folder: its name cut to letters, digits, "-" and "_" (40 at most).
std::string log_stem(const std::filesystem::path& folder);

// Where a folder's organize log is: ".organize-log.json" inside it when that exists (logs of
// earlier versions stay in use), else "{stem}.json" in the organizer's own log folder.
std::filesystem::path log_path_for(const std::filesystem::path& folder, const std::filesystem::path& log_dir);
// The folder's move journal, always in the organizer's own log folder.
std::filesystem::path journal_path_for(const std::filesystem::path& folder, const std::filesystem::path& log_dir);

inline constexpr const char* LEGACY_LOG_NAME = ".organize-log.json";
inline constexpr const char* INDEX_FILE_NAME = "organize-README.md";

}  // namespace tavro::files
