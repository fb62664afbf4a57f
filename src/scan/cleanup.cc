// cleanup_temp_files: the scanner's only operation that changes anything.
#include <algorithm>
#include <exception>
#include <system_error>

#include "scan/size.h"
#include "scan/system_scanner.h"
#include "scan/tree_removal.h"

namespace tavro::scan {

namespace fs = std::filesystem;

namespace {

void set_failure(DeletionResult& r, const std::error_code& ec) {
  r.status = "failed";
  const bool denied = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
  r.error = denied ? "Permission denied" : ec.message();
}

bool has_owned_entries(const fs::path& folder, const platform::FileOwnership& ownership) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (ownership.owned_by_user(it->path())) return true;
  }
  return false;
}

}  // namespace

std::vector<DeletionResult> SystemScanner::cleanup_temp_files(const std::vector<fs::path>& paths) const {
  std::vector<DeletionResult> out;
  out.reserve(paths.size());
  for (const fs::path& p : paths) {
    try {
      out.push_back(delete_one(p));
    } catch (const std::exception& e) {
      out.push_back(DeletionResult{p.string(), "failed", 0, e.what()});
    }
  }
  return out;
}

DeletionResult SystemScanner::delete_one(const fs::path& path) const {
  DeletionResult r{path.string(), "skipped", 0, ""};
  if (is_protected(path)) {
    r.error = "Protected path";
    return r;
  }
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (path.empty() || st.type() == fs::file_type::not_found) {
    r.status = "missing";
    r.error = "File or directory no longer exists";
    return r;
  }
  if (ec) {
    set_failure(r, ec);
    return r;
  }

  // In the shared temp folder only the user's own entries are touched; the folder itself stays.
  const fs::path temp = TEMP_TARGETS.front().path;
  const fs::path resolved = resolve_path(path);
  const bool in_temp = !temp.empty() && path_within(resolved, resolve_path(temp));
  if (in_temp && resolved == resolve_path(temp)) {
    const std::int64_t before = owned_dir_size(path, ownership_);
    remove_contents(path, &ownership_);
    r.freed = std::max<std::int64_t>(0, before - owned_dir_size(path, ownership_));
    r.status = has_owned_entries(path, ownership_) ? "partial" : "deleted";
    return r;
  }
  if (in_temp && !ownership_.owned_by_user(path)) {
    r.error = "Not owned by the user";
    return r;
  }

  if (fs::is_symlink(st) || fs::is_regular_file(st)) {
    const std::int64_t size = fs::is_regular_file(st) ? static_cast<std::int64_t>(fs::file_size(path, ec)) : 0;
    if (!ec) fs::remove(path, ec);
    if (ec) {
      set_failure(r, ec);
      return r;
    }
    r.status = "deleted";
    r.freed = size;
    return r;
  }
  if (fs::is_directory(st)) {
    const platform::FileOwnership* only_own = in_temp ? &ownership_ : nullptr;
    const auto measure = [&] { return only_own ? owned_dir_size(path, *only_own) : dir_size(path); };
    const std::int64_t before = measure();
    remove_contents(path, only_own);
    fs::remove(path, ec);
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
      r.status = "deleted";
      r.freed = before;
      return r;
    }
    r.status = "partial";
    r.freed = std::max<std::int64_t>(0, before - measure());
    return r;
  }
  return r;  // a device, socket or pipe: left as it is
}

}  // namespace tavro::scan
