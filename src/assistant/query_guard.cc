/*
 * Decides which folders the queries must not look into, by two tests: a fragment in the folder's
 * own name, or a place under a protected root. The roots are filtered once, at construction, and
 * both the single-path check and the check used during walks build on that filtered set.
 */
#include "assistant/query_guard.h"

#include "assistant/query_tables.h"
#include "base/text.h"

namespace tavro::assistant {

namespace fs = std::filesystem;

namespace {

scan::ProtectedRoots outside_home(const scan::ProtectedRoots& roots, const fs::path& home) {
  const fs::path resolved_home = scan::resolve_path(home);
  std::vector<scan::ProtectedRoots::Root> kept;
  for (const auto& root : roots.roots()) {
    // Both paths are resolved, so a root that reaches the home folder through a link is
    // recognised. Without a home folder every root is kept.
    if (!home.empty() && scan::path_within(scan::resolve_path(root.path), resolved_home)) continue;
    kept.push_back(root);
  }
  return scan::ProtectedRoots(std::move(kept));
}

bool protected_name(std::string_view name) {
  const std::string last = ascii_lower(name);
  for (const std::string_view fragment : QUERY_IT_FRAGMENTS) {
    if (last.find(fragment) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

QueryGuard::QueryGuard(const scan::ProtectedRoots& roots, const fs::path& home) : roots_(outside_home(roots, home)) {}

bool QueryGuard::is_protected(const fs::path& path) const {
  const fs::path normal = path.lexically_normal();
  // A path ending in a separator has an empty filename, so "/opt/tool/" takes "tool" from its
  // parent path.
  const fs::path last = normal.has_filename() ? normal.filename() : normal.parent_path().filename();
  return protected_name(last.native()) || roots_.is_protected(path);
}

bool QueryGuard::WalkCheck::child_protected(std::string_view name, const fs::path& resolved) const {
  return protected_name(name) || roots_.contains(resolved);
}

}  // namespace tavro::assistant
