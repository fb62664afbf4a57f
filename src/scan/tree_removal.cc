#include "scan/tree_removal.h"

#include <algorithm>

#include "scan/protected_roots.h"

namespace tavro::scan {

namespace fs = std::filesystem;

platform::TreeRule shared_temp_rule(std::chrono::system_clock::time_point now) {
  platform::TreeRule rule;
  rule.owned_only = true;
  rule.unchanged_before = now - TEMP_MIN_AGE;
  rule.keep_system_top_entries = true;
  rule.keep_locked_files = true;
  return rule;
}

const std::vector<fs::path>& system_root_folders() {
  static const std::vector<fs::path> ROOTS = {
      "/",     "/home", "/root", "/tmp",  "/var/tmp", "/proc", "/sys",  "/dev",   "/run",  "/mnt",
      "/media", "/srv", "/snap", "/var",  "/usr",     "/etc",  "/boot", "/opt",   "/bin",  "/sbin",
      "/lib",  "/lib32", "/lib64", "/libx32", "/lost+found"};
  return ROOTS;
}

fs::path entry_location(const fs::path& path) {
  std::error_code ec;
  fs::path abs = (path.is_absolute() ? path : fs::absolute(path, ec)).lexically_normal();
  if (abs.filename().empty() && abs != abs.root_path()) abs = abs.parent_path();
  if (abs == abs.root_path()) return abs;
  return resolve_path(abs.parent_path()) / abs.filename();
}

std::optional<std::string> deletion_refusal(const fs::path& path, const DeletionScope& scope) {
  const fs::path where = entry_location(path);
  const fs::path followed = resolve_path(path);
  const auto is_root = [&](const fs::path& p) {
    const auto same = [&](const fs::path& r) { return !r.empty() && resolve_path(r) == p; };
    return std::any_of(system_root_folders().begin(), system_root_folders().end(), same) ||
           std::any_of(scope.roots.begin(), scope.roots.end(), same);
  };
  if (is_root(where) || is_root(followed)) return REFUSED_ROOT;
  const bool inside = std::any_of(scope.allowed.begin(), scope.allowed.end(), [&](const fs::path& a) {
    return !a.empty() && path_within(where, resolve_path(a));
  });
  if (!inside) return REFUSED_OUTSIDE;
  return std::nullopt;
}

}  // namespace tavro::scan
