/*
 * Turns a path from the chat into an opened file or folder, a file shown in its folder, or a
 * refusal with a message. The path is first resolved, then tested for scope and protection, and
 * only then is its kind looked up on disk. Folders and files with a listed extension go to the
 * system as a URI, while other regular files are only revealed. The later steps all use the
 * resolved path, so what was tested is also what is passed on.
 */
#include "base/file_text.h"
#include "assistant/guarded_open.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "scan/protected_roots.h"
#include "scan/scan_outcome.h"
#include "assistant/chat_texts.h"

namespace tavro::assistant {

namespace fs = std::filesystem;

// Entries must be lower case with their dot, the form extension_of returns. The count in the
// header has to follow any change: too small a count does not compile, and too large a one leaves
// empty entries.
const std::array<std::string_view, ALLOWED_EXT_COUNT> ALLOWED_EXTS = {
    ".doc",  ".docx", ".odt",  ".rtf",  ".pdf",   ".txt",  ".md",   ".tex",  ".epub", ".pages", ".key",
    ".numbers", ".odp", ".ods", ".ppt", ".pptx",  ".xls",  ".xlsx", ".csv",  ".tsv",  ".json",  ".xml",
    ".yaml", ".yml",  ".toml", ".ini",  ".cfg",   ".conf", ".log",  ".sql",  ".htm",  ".html",  ".css",
    ".jpg",  ".jpeg", ".png",  ".gif",  ".bmp",   ".tif",  ".tiff", ".webp", ".heic", ".heif",  ".ico",
    ".svg",  ".raw",  ".mp3",  ".wav",  ".flac",  ".aac",  ".m4a",  ".ogg",  ".opus", ".mp4",   ".m4v",
    ".mov",  ".mkv",  ".avi",  ".wmv",  ".webm",  ".zip",  ".7z",   ".rar",  ".tar",  ".gz",
};

namespace {

Json reply(bool ok, std::string_view msg) { return Json{{"ok", ok}, {"msg", std::string(msg)}}; }

// Whole components, compared without regard to case: "/home/ann2" is not inside "/home/ann".
bool begins_with_folder(const fs::path& path, const fs::path& folder) {
  // An unset folder contains nothing, so it cannot widen the scope.
  if (folder.empty()) return false;
  return scan::path_within(fs::path(ascii_lower(path.string())), fs::path(ascii_lower(folder.string())));
}

// From the last dot of the file name, lower-cased; empty when there is none.
std::string extension_of(const fs::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // A leading dot alone does not start an extension: ".profile" has none, while "a.tar.gz" has
  // ".gz".
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lower(name.substr(dot));
}

}  // namespace

// Expects a resolved path, since the walk goes up by name and would not see where a link leads.
bool GuardedOpen::guarded(const fs::path& resolved) const {
  // The protected test names one folder; a file deep inside an IT folder is refused as well.
  for (fs::path p = resolved; !p.empty(); p = p.parent_path()) {
    if (queries_.is_protected(p)) return true;
    // The parent of the root is the root itself, so without this the loop would not end. The root
    // is still tested first.
    if (p == p.root_path()) break;
  }
  return false;
}

// The home and OneDrive folders are resolved as well, because a linked folder would not match the
// resolved target by name. An unset or empty OneDrive variable adds no scope.
bool GuardedOpen::in_scope(const fs::path& resolved) const {
  if (begins_with_folder(resolved, scan::resolve_path(env_.home()))) return true;
  const auto onedrive = env_.get("OneDrive");
  return onedrive && !onedrive->empty() && begins_with_folder(resolved, scan::resolve_path(*onedrive));
}

Json GuardedOpen::open_path(const std::string& path) const {
  const std::string_view text = trim(path);
  if (text.empty()) return reply(false, chat_text::PATH_NOT_FOUND);
  // Links are resolved before the scope test, so that a link in the home folder cannot lead out.
  const fs::path target = scan::resolve_path(fs::path(std::string(text)));
  // Comes before the lookups below, so a path out of scope gets the same reply whether or not it
  // exists.
  if (!in_scope(target) || guarded(target)) return reply(false, chat_text::RESTRICTED);

  // With an error code the lookups do not throw; a failed one reads as false and ends as "not
  // found".
  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    if (auto opened = launch_.open_uri(file_uri(target)); !opened) return reply(false, opened.error().message);
    return reply(true, chat_text::OPENED_FOLDER);
  }
  // Refuses missing paths and also devices, pipes and sockets.
  if (!fs::is_regular_file(target, ec)) return reply(false, chat_text::PATH_NOT_FOUND);

  const std::string ext = extension_of(target);
  if (!ext.empty() && std::find(ALLOWED_EXTS.begin(), ALLOWED_EXTS.end(), ext) != ALLOWED_EXTS.end()) {
    if (auto opened = launch_.open_uri(file_uri(target)); !opened) return reply(false, opened.error().message);
    return reply(true, chat_text::OPENED);
  }
  // Reached by unlisted extensions and by files that have none, which the message calls "unknown".
  if (auto shown = launch_.show_in_folder(target); !shown) return reply(false, shown.error().message);
  return reply(true, chat_text::shown_in_folder(ext.empty() ? "unknown" : ext));
}

}  // namespace tavro::assistant
