#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_ownership.h"
#include "platform/known_folders.h"

namespace tavro::scan {

// A folder of temporary or cache files that may be emptied.
struct TempTarget {
  std::string name_en;
  std::string name_ja;
  std::filesystem::path path;  // empty: this machine has no such folder
  std::string category;        // "temp", "cache" or "log"
  bool safe = true;
  bool owned_only = false;  // a shared folder: only the user's own entries count
};

// The ten rows in their fixed order, with this machine's folders.
std::vector<TempTarget> build_temp_targets(const platform::Environment& env, const platform::KnownFolders& folders,
                                           const platform::FileOwnership& ownership);

// The temp folder given by the desktop (TMPDIR) when it can be trusted: a folder (not a link) that
// the user owns and that is neither the file system's root, the home folder or a folder above
// it, nor the runtime folder. Otherwise the system's /tmp, or nothing when that is missing too.
std::filesystem::path trusted_temp_folder(const std::filesystem::path& given, const platform::Environment& env,
                                          const platform::FileOwnership& ownership);

}  // namespace tavro::scan
