#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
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
std::vector<TempTarget> build_temp_targets(const platform::Environment& env, const platform::KnownFolders& folders);

}  // namespace tavro::scan
