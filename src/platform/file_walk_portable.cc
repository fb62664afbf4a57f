// The walk through std::filesystem, for systems without a backend of their own. The Linux
// backend (linux/file_walk_linux.cc) saves a status call per entry.
#ifdef _WIN32

#include "platform/file_walk.h"

#include <string>
#include <system_error>
#include <vector>

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

// What an entry is, as a walk sees it: links and entries whose status cannot be read count as
// neither a folder nor a file (`none`), so every walk leaves them out alike.
fs::file_type plain_kind(const fs::directory_entry& entry) {
  std::error_code ec;
  if (entry.is_symlink(ec) || ec) return fs::file_type::none;
  const fs::file_type type = entry.status(ec).type();
  return ec ? fs::file_type::none : type;
}

}  // namespace

std::int64_t regular_files_size(const fs::path& folder, const SkipEntry& skip) {
  std::int64_t total = 0;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code entry_ec;
      const fs::file_type type = plain_kind(*it);
      if (type != fs::file_type::directory && type != fs::file_type::regular) continue;
      if (skip && skip(it->path())) continue;
      if (type == fs::file_type::directory) {
        pending.push_back(it->path());
        continue;
      }
      const std::uintmax_t size = it->file_size(entry_ec);
      if (!entry_ec) total += static_cast<std::int64_t>(size);
    }
  }
  return total;
}

// In order on the calling thread; `parallel` and its figures are hints this version ignores.
void walk_files(const fs::path& folder, const FileWalkOptions& options, const FolderVisit& visit) {
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::vector<ListedFile> files;
    std::vector<fs::path> subdirs;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code entry_ec;
      const fs::file_type type = plain_kind(*it);
      if (type == fs::file_type::directory) {
        if (!options.skip_folder || !options.skip_folder(it->path().filename().string())) subdirs.push_back(it->path());
      } else if (type == fs::file_type::regular) {
        const std::uintmax_t size = it->file_size(entry_ec);
        if (!entry_ec) files.push_back({it->path().filename().string(), static_cast<std::int64_t>(size)});
      }
    }
    if (!visit(dir, files)) return;
    pending.insert(pending.end(), subdirs.rbegin(), subdirs.rend());
  }
}

bool list_folder_names(const fs::path& folder, bool follow_link, FolderNames& out) {
  std::error_code ec;
  if (!follow_link && fs::is_symlink(fs::symlink_status(folder, ec))) return false;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::file_type type = plain_kind(*it);
    if (type == fs::file_type::directory) out.folders.push_back(it->path().filename().string());
    else if (type == fs::file_type::regular) out.files.push_back(it->path().filename().string());
  }
  return true;
}

}  // namespace tavro::platform

#endif  // _WIN32
