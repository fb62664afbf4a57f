/*
 * Moves single files to the trash after a chain of refusals, and lists, sums up, empties and
 * restores what lies there. Errors reported by the trash come back as ok false with their text in
 * msg. Nothing is remembered between calls: the trash is read again each time, and the `trashed`
 * path given out by a move or a listing is what restore takes.
 */
#include "files/guarded_trash.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/rounding.h"
#include "scan/size.h"
#include "scan/tree_removal.h"
#include "files/guarded_result.h"

namespace tavro::files {

namespace fs = std::filesystem;

namespace {

// System folders a file is never trashed from, besides the scanner's protected roots: the
// kernel's and the runtime's file systems have no user files to trash.
bool in_system_folder(const fs::path& resolved) {
  for (const char* root : {"/proc", "/sys", "/dev", "/run", "/snap", "/srv", "/boot", "/root"})
    if (scan::path_within(resolved, root)) return true;
  return false;
}

}  // namespace

// The unit changes at 1000 MB, but a GB is 1024 MB: 1048576000 bytes are exactly 1000 MB and read
// "0.98 GB".
std::string recycle_bin_size_text(std::int64_t bytes) {
  const double mb = static_cast<double>(bytes) / 1048576.0;
  char buf[48];
  if (mb < 1000) std::snprintf(buf, sizeof buf, "%.1f MB", round1(mb));
  else std::snprintf(buf, sizeof buf, "%.2f GB", round_to(mb / 1024, 2));
  return buf;
}

Json GuardedTrash::delete_to_recycle_bin(const std::string& path) const {
  if (path.empty()) return msg_result(false, "File no longer exists.");
  std::error_code ec;
  const fs::path abs = fs::absolute(fs::path(path), ec).lexically_normal();
  // The entry itself is looked at, not what a link points to, so a dangling link still counts as
  // existing and a link to a folder is not refused as a folder.
  const fs::file_status st = fs::symlink_status(abs, ec);
  if (!fs::exists(st)) return msg_result(false, "File no longer exists.");
  if (fs::is_directory(st)) return msg_result(false, "Folders are not deleted here — only files.");
  const fs::path where = scan::entry_location(abs);
  const fs::path followed = scan::resolve_path(abs);
  // Both locations are tested against the protected roots, so a link that lies outside them but
  // leads inside is refused too.
  if (scanner_.is_protected(where) || scanner_.is_protected(followed) || in_system_folder(where))
    return msg_result(false, "System-protected location — refused.");
  auto guarded = protected_.is_protected(abs.filename().string());
  // When the protected list can't give an answer, the file stays where it is.
  if (!guarded) return msg_result(false, guarded.error().message);
  if (*guarded) return msg_result(false, "IT-managed file — refused.");
  auto moved = trash_.move_to_trash(where);
  if (!moved) return msg_result(false, "Delete failed (" + moved.error().message + ").");
  Json out = msg_result(true, "Moved to Recycle Bin: " + abs.filename().string());
  out["trashed"] = moved->string();
  return out;
}

Json GuardedTrash::get_recycle_bin() const {
  std::int64_t bytes = 0;
  // One listing serves both the count and the sum, so the two agree even if the trash changes
  // meanwhile.
  const auto items = trash_.list();
  for (const auto& i : items) bytes += i.size;
  const double mb = static_cast<double>(bytes) / 1048576.0;
  return Json{{"ok", true},
              {"items", static_cast<std::int64_t>(items.size())},
              {"size_mb", round1(mb)},
              {"size_str", recycle_bin_size_text(bytes)}};
}

Json GuardedTrash::empty_now() const {
  // Looking first gives an empty trash its own answer and spares the call to empty.
  if (trash_.list().empty()) return msg_result(true, "Recycle Bin is already empty.");
  auto removed = trash_.empty();
  if (!removed) return msg_result(false, removed.error().message);
  return msg_result(true, "Recycle Bin emptied.");
}

Json GuardedTrash::list_items() const {
  Json items = Json::array();
  for (const auto& i : trash_.list()) {
    // The name comes from the original path, as a file's name inside the trash can differ from the
    // one it had.
    items.push_back({{"trashed", i.trashed.string()},
                     {"original", i.original.string()},
                     {"name", i.original.filename().string()},
                     {"deleted_at", i.deleted_at},
                     {"size", i.size},
                     {"size_str", scan::fmt_size(i.size)}});
  }
  return Json{{"ok", true}, {"items", items}};
}

Json GuardedTrash::restore(const std::string& trashed) const {
  auto back = trash_.restore(trashed);
  if (!back) return msg_result(false, back.error().message);
  // The path shown is the one the trash reports back, not one worked out here.
  return msg_result(true, "Restored: " + back->string());
}

}  // namespace tavro::files
