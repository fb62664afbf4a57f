#pragma once

#include <filesystem>
#include <vector>

#include "platform/environment.h"
#include "platform/known_folders.h"

namespace tavro::scan {

// Folders inside which nothing is ever searched, measured or deleted.
class ProtectedRoots {
 public:
  struct Root {
    std::filesystem::path path;
    std::vector<std::filesystem::path> except;  // folders below the root that are not protected
  };

  // OneDrive folders, the system folders and the security suite's folders, in that order;
  // roots whose variable is missing or empty are dropped.
  static ProtectedRoots for_platform(const platform::Environment& env, const platform::KnownFolders& folders);
  explicit ProtectedRoots(std::vector<Root> roots) : roots_(std::move(roots)) {}

  const std::vector<Root>& roots() const { return roots_; }
  // True when the path, once links are resolved, is a root or lies below one; whole components
  // are compared, so a sibling "/usr2" is not inside "/usr".
  bool is_protected(const std::filesystem::path& path) const;

 private:
  std::vector<Root> roots_;
};

// Absolute, links resolved as far as the path exists, "." and ".." collapsed, no trailing
// separator; the path as it is when it cannot be resolved.
std::filesystem::path resolve_path(const std::filesystem::path& path);
// True when `path` is `folder` or lies below it (both already resolved).
bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace tavro::scan
