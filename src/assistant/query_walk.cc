#include "assistant/query_walk.h"

#include <algorithm>
#include <utility>

#include "platform/file_walk.h"
#include "scan/protected_roots.h"

namespace tavro::assistant {

namespace fs = std::filesystem;

namespace {

std::string_view name_of(const fs::path& p) {
  const std::string_view text = p.native();
  const auto slash = text.find_last_of(fs::path::preferred_separator);
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// The folder's subfolders and files sorted by name; links and anything unreadable left out.
// The kinds come from the listing itself, as find's do, so files cost no status call. Below the
// root no link is opened, so the walk stays where the guard's answers hold.
bool read_folder(const fs::path& dir, bool root, WalkFolder& out) {
  platform::FolderNames names;
  if (!platform::list_folder_names(dir, root, names)) return false;
  std::sort(names.folders.begin(), names.folders.end());
  std::sort(names.files.begin(), names.files.end());
  std::string prefix = dir.native();
  if (prefix.empty() || prefix.back() != fs::path::preferred_separator) prefix += fs::path::preferred_separator;
  out.subdirs.reserve(names.folders.size());
  for (const std::string& name : names.folders) out.subdirs.emplace_back(prefix + name);
  out.files.reserve(names.files.size());
  for (const std::string& name : names.files) out.files.emplace_back(prefix + name, prefix.size());
  return true;
}

// A folder waiting for its visit, with its path once links are resolved: the walk root's,
// resolved once, and below it the names as listed, since the walk never follows a link.
struct Pending {
  fs::path dir;
  fs::path resolved;
  bool root = false;
};

// Hidden and protected subfolders left out; the resolved paths of those kept, beside them.
std::vector<fs::path> keep_subfolders(WalkFolder& folder, const fs::path& resolved,
                                      const QueryGuard::WalkCheck& check) {
  std::vector<fs::path> kept;
  std::vector<fs::path> kept_resolved;
  kept.reserve(folder.subdirs.size());
  kept_resolved.reserve(folder.subdirs.size());
  for (fs::path& p : folder.subdirs) {
    const std::string_view name = name_of(p);
    if (name.empty() || name.front() == '.') continue;
    fs::path r = resolved / name;
    if (check.child_protected(name, r)) continue;
    kept.push_back(std::move(p));
    kept_resolved.push_back(std::move(r));
  }
  folder.subdirs = std::move(kept);
  return kept_resolved;
}

}  // namespace

// One thread lists and visits: with the guard's answers free of system calls, listing is what
// find does too, and helpers listing ahead cost more in hand-overs than they saved.
void walk_folders(const std::vector<fs::path>& roots, const QueryGuard& guard, const std::atomic<bool>& stop,
                  const WalkSettings& settings, const std::function<void(WalkFolder&)>& visit) {
  const QueryGuard::WalkCheck check = guard.walk_check();
  for (const fs::path& root : roots) {
    if (stop.load()) return;
    if (guard.is_protected(root)) continue;
    std::vector<Pending> pending;
    pending.push_back({root, scan::resolve_path(root), true});
    while (!pending.empty()) {
      if (stop.load()) return;
      const Pending next = std::move(pending.back());
      pending.pop_back();
      if (settings.on_folder_for_testing) settings.on_folder_for_testing(next.dir);
      if (stop.load()) return;
      WalkFolder folder{next.dir, {}, {}};
      if (!read_folder(next.dir, next.root, folder)) continue;
      const std::vector<fs::path> resolved = keep_subfolders(folder, next.resolved, check);
      const std::vector<fs::path> offered = folder.subdirs;
      visit(folder);
      // The subfolders the visit kept (it only removes, in order), reversed onto the stack so
      // that the first is walked first.
      std::size_t at = folder.subdirs.size();
      for (std::size_t i = offered.size(); i-- > 0 && at > 0;) {
        if (offered[i] != folder.subdirs[at - 1]) continue;
        --at;
        pending.push_back({offered[i], resolved[i], false});
      }
    }
  }
}

}  // namespace tavro::assistant
