#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/known_folders.h"

namespace tavro::scan {

// Protected roots with their links resolved once, for many questions in a row: a walk asks
// about every folder it meets, and resolving each root for each folder costs system calls.
class ResolvedRoots {
 public:
  struct Root {
    std::string path;
    std::vector<std::string> except;
  };
  explicit ResolvedRoots(std::vector<Root> roots) : roots_(std::move(roots)) {}

  // True when the path (links already resolved, as resolve_path gives it) is a root or lies
  // below one and below none of its exceptions. No system call.
  bool contains(const std::filesystem::path& resolved) const;

 private:
  std::vector<Root> roots_;
};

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
  // The roots and their exceptions resolved as they are now.
  ResolvedRoots resolved() const;

 private:
  std::vector<Root> roots_;
};

// Absolute, links resolved as far as the path exists, "." and ".." collapsed, no trailing
// separator; the path as it is when it cannot be resolved.
std::filesystem::path resolve_path(const std::filesystem::path& path);
// True when `path` is `folder` or lies below it (both already resolved).
bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace tavro::scan
