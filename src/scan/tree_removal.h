#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/tree_removal.h"

namespace tavro::scan {

// Nothing in the shared temp folder younger than this is counted or removed: it may still be
// written or in use.
inline constexpr std::chrono::hours TEMP_MIN_AGE{24};

// The rule of the shared temp folder: the user's own regular files and folders that nothing
// changed for TEMP_MIN_AGE, never the system's top-level entries nor files held by a program.
// The survey and the cleanup use this one rule, so the figure shown is what cleanup frees.
platform::TreeRule shared_temp_rule(std::chrono::system_clock::time_point now);

// Where a deletion may act. `roots` are folders never removed themselves (the file system's
// top folders, the home folder, the temp folder); `allowed` the folders below which entries may go.
struct DeletionScope {
  std::vector<std::filesystem::path> roots;
  std::vector<std::filesystem::path> allowed;
};

// The top folders of the file system that are never removed whole, whatever else holds.
const std::vector<std::filesystem::path>& system_root_folders();

// Why the entry at `path` may not be removed, or nothing when it may. The entry itself is not
// followed: a link is judged where it lies, its parent folders where they lead.
std::optional<std::string> deletion_refusal(const std::filesystem::path& path, const DeletionScope& scope);

// Where the entry named by `path` really lies: its parent resolved, its own name kept.
std::filesystem::path entry_location(const std::filesystem::path& path);

inline const char* const REFUSED_ROOT = "Home or system folder — refused";
inline const char* const REFUSED_OUTSIDE = "Outside the folders Tavro cleans — refused";

}  // namespace tavro::scan
