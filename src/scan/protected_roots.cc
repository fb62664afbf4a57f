/*
 * Decides whether a path lies in a folder that has to be left alone. for_platform builds the roots
 * with their exceptions, resolved() turns both into plain text, and contains() compares a path
 * with that text. The comparison never looks at the disk, so both sides must have gone through
 * resolve_path first. is_protected does this for one path and resolves the roots again on each
 * call.
 */
#include "scan/protected_roots.h"

#include <algorithm>
#include <system_error>

namespace tavro::scan {

namespace fs = std::filesystem;

namespace {

// The system's own folders. /var is shared with the user's temp folder when TMPDIR points there.
constexpr const char* SYSTEM_FOLDERS[] = {"/usr", "/etc",   "/boot",  "/bin",    "/sbin", "/lib",
                                          "/lib32", "/lib64", "/libx32", "/opt"};

}  // namespace

fs::path resolve_path(const fs::path& path) {
  std::error_code ec;
  fs::path abs = path.is_absolute() ? path : fs::absolute(path, ec);
  if (ec) abs = path;
  // A step that fails leaves the value of the step before it, so callers get a path to compare and
  // not an error.
  fs::path resolved = fs::weakly_canonical(abs, ec);
  if (ec) resolved = abs;
  resolved = resolved.lexically_normal();
  // A trailing separator shows as an empty filename: "/usr/" becomes "/usr", while "/" equals its
  // root path and is kept.
  if (!resolved.empty() && resolved.filename().empty() && resolved != resolved.root_path()) {
    resolved = resolved.parent_path();
  }
  return resolved;
}

namespace {

// Whole components are compared on the texts: "/usr2" is not inside "/usr"; everything is inside "/".
bool text_within(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  // The index is in range: the prefix matched and the sizes differ, so the path is longer than the
  // folder.
  return path.size() == folder.size() || folder.back() == fs::path::preferred_separator ||
         path[folder.size()] == fs::path::preferred_separator;
}

}  // namespace

bool path_within(const fs::path& path, const fs::path& folder) { return text_within(path.native(), folder.native()); }

ProtectedRoots ProtectedRoots::for_platform(const platform::Environment& env, const platform::KnownFolders& folders) {
  std::vector<Root> roots;
  const auto add = [&roots](fs::path p, std::vector<fs::path> except = {}) {
    if (!p.empty()) roots.push_back(Root{std::move(p), std::move(except)});
  };
  const auto var = [&env](const char* name) { return env.get(name).value_or(""); };
  add(var("OneDrive"));
  add(var("OneDriveCommercial"));
  if (!env.home().empty()) add(env.home() / "OneDrive");
  for (const char* folder : SYSTEM_FOLDERS) add(folder);
  // The user's temp folder may live below /var (TMPDIR=/var/tmp/...); it stays usable.
  std::vector<fs::path> var_except;
  const fs::path temp = resolve_path(folders.temp());
  // A temp folder that is /var itself gets no exception, since that would lift the protection from
  // the whole root.
  if (path_within(temp, resolve_path("/var")) && temp != resolve_path("/var")) var_except.push_back(temp);
  add("/var", std::move(var_except));
  // Tested before joining: an empty variable would give the relative path "ESET", which add would
  // accept.
  if (const std::string pd = var("PROGRAMDATA"); !pd.empty()) add(fs::path(pd) / "ESET");
  if (const std::string la = var("LOCALAPPDATA"); !la.empty()) add(fs::path(la) / "ESET");
  if (const std::string pd = var("PROGRAMDATA"); !pd.empty()) add(fs::path(pd) / "Optima");
  return ProtectedRoots(std::move(roots));
}

bool ResolvedRoots::contains(const fs::path& resolved) const {
  const std::string& target = resolved.native();
  if (target.empty()) return false;
  for (const Root& root : roots_) {
    if (!text_within(target, root.path)) continue;
    const bool excepted = std::any_of(root.except.begin(), root.except.end(),
                                      [&](const std::string& e) { return text_within(target, e); });
    // An exception cancels its own root only; the loop goes on, as another root may still cover
    // the path.
    if (!excepted) return true;
  }
  return false;
}

ResolvedRoots ProtectedRoots::resolved() const {
  std::vector<ResolvedRoots::Root> out;
  out.reserve(roots_.size());
  for (const Root& root : roots_) {
    ResolvedRoots::Root r{resolve_path(root.path).native(), {}};
    for (const fs::path& e : root.except) {
      if (!e.empty()) r.except.push_back(resolve_path(e).native());
    }
    out.push_back(std::move(r));
  }
  return ResolvedRoots(std::move(out));
}

bool ProtectedRoots::is_protected(const fs::path& path) const {
  if (path.empty()) return false;
  return resolved().contains(resolve_path(path));
}

}  // namespace tavro::scan
