// cleanup_temp_files: the scanner's only operation that changes anything.
#include <exception>
#include <system_error>

#include "scan/system_scanner.h"
#include "scan/tree_removal.h"

namespace tavro::scan {

namespace fs = std::filesystem;

namespace {

// Both permission codes get one fixed text; any other error keeps the system's message. r.freed is
// left alone, still 0 at both calls below.
void set_failure(DeletionResult& r, const std::error_code& ec) {
  r.status = "failed";
  const bool denied = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
  r.error = denied ? "Permission denied" : ec.message();
}

constexpr const char* KEPT_IN_TEMP = "Kept: changed in the last 24 hours, in use, or not yours";

}  // namespace

std::vector<DeletionResult> SystemScanner::cleanup_temp_files(const std::vector<fs::path>& paths) const {
  std::vector<DeletionResult> out;
  out.reserve(paths.size());
  for (const fs::path& p : paths) {
    // An exception costs only its own path: it becomes a failed entry, so the results match the
    // input in number and order.
    try {
      out.push_back(delete_one(p));
    } catch (const std::exception& e) {
      out.push_back(DeletionResult{p.string(), "failed", 0, e.what()});
    }
  }
  return out;
}

DeletionScope SystemScanner::deletion_scope() const {
  DeletionScope scope;
  scope.roots.push_back(platform_.env.home());
  scope.allowed.push_back(platform_.env.home());
  // The shared temp folder is emptied, never removed; the other targets may go whole.
  scope.roots.push_back(TEMP_TARGETS.front().path);
  for (const TempTarget& t : TEMP_TARGETS) scope.allowed.push_back(t.path);
  return scope;
}

DeletionResult SystemScanner::delete_one(const fs::path& path) const {
  DeletionResult r{path.string(), "skipped", 0, ""};
  if (path.empty()) {
    r.status = "missing";
    r.error = "File or directory no longer exists";
    return r;
  }
  const fs::path where = entry_location(path);
  // Either form being protected is enough to stop, and this comes first because the temp folder
  // itself skips the scope check below.
  if (is_protected(path) || is_protected(where)) {
    r.error = "Protected path";
    return r;
  }
  const fs::path temp = TEMP_TARGETS.front().path;
  const fs::path real_temp = temp.empty() ? fs::path() : resolve_path(temp);
  const bool temp_itself = !temp.empty() && where == real_temp;
  if (!temp_itself) {
    if (auto why = deletion_refusal(path, deletion_scope())) {
      r.error = *why;
      return r;
    }
  }
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  // Tested before ec, which may be set for a missing path too. The status is the link's own, so a
  // dangling link still counts as present.
  if (st.type() == fs::file_type::not_found) {
    r.status = "missing";
    r.error = "File or directory no longer exists";
    return r;
  }
  if (ec) {
    set_failure(r, ec);
    return r;
  }

  const bool in_temp = temp_itself || (!temp.empty() && path_within(where, real_temp));
  // Inside the temp folder the rule depends on the clock; elsewhere the default TreeRule sets no
  // owner, age or lock limits.
  const platform::TreeRule rule = in_temp ? shared_temp_rule(platform_.clock.now()) : platform::TreeRule{};

  if (temp_itself) {
    // The shared temp folder itself stays; what the rule allows inside it goes.
    const platform::TreeRemoval out = platform::remove_tree_contents(where, rule);
    r.freed = out.freed;
    // Entries the rule keeps still give "deleted" here; only an error gives "partial".
    r.status = out.error ? "partial" : "deleted";
    return r;
  }
  if (fs::is_symlink(st) || fs::is_regular_file(st)) {
    if (in_temp && !platform::file_allowed(where, rule)) {
      r.error = KEPT_IN_TEMP;
      return r;
    }
    // The size is taken first, since it cannot be read after the removal. A link counts 0 bytes,
    // and a failed size query leaves ec set, so nothing is removed.
    const std::int64_t size = fs::is_regular_file(st) ? static_cast<std::int64_t>(fs::file_size(where, ec)) : 0;
    if (!ec) fs::remove(where, ec);  // unlink: a link goes, its target stays
    if (ec) {
      set_failure(r, ec);
      return r;
    }
    r.status = "deleted";
    r.freed = size;
    return r;
  }
  if (fs::is_directory(st)) {
    const platform::TreeRemoval out = platform::remove_tree(where, rule);
    r.freed = out.freed;
    // Unlike the emptied temp folder, anything left behind gives "partial", even when the rule
    // kept it.
    r.status = out.complete ? "deleted" : "partial";
    return r;
  }
  return r;  // a device, socket or pipe: left as it is
}

}  // namespace tavro::scan
