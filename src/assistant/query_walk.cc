#include "assistant/query_walk.h"

#include <algorithm>
#include <system_error>

namespace tavro::assistant {

namespace fs = std::filesystem;

namespace {

bool hidden(const fs::path& p) {
  const std::string name = p.filename().string();
  return !name.empty() && name.front() == '.';
}

// The folder's entries sorted by name; links and anything unreadable left out.
bool read_folder(const fs::path& dir, const std::atomic<bool>& stop, WalkFolder& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  for (const fs::directory_iterator end; it != end && !stop.load(); it.increment(ec)) {
    std::error_code st_ec;
    const fs::file_status st = it->symlink_status(st_ec);
    if (st_ec) continue;
    if (fs::is_directory(st)) out.subdirs.push_back(it->path());
    else if (fs::is_regular_file(st)) out.files.push_back(*it);
  }
  std::sort(out.subdirs.begin(), out.subdirs.end());
  std::sort(out.files.begin(), out.files.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  return true;
}

}  // namespace

void walk_folders(const std::vector<fs::path>& roots, const QueryGuard& guard, const std::atomic<bool>& stop,
                  const WalkSettings& settings, const std::function<void(WalkFolder&)>& visit) {
  for (const fs::path& root : roots) {
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
      if (stop.load()) break;
      WalkFolder folder;
      folder.dir = std::move(pending.back());
      pending.pop_back();
      if (settings.on_folder_for_testing) settings.on_folder_for_testing(folder.dir);
      if (guard.is_protected(folder.dir)) continue;
      if (!read_folder(folder.dir, stop, folder)) continue;
      std::erase_if(folder.subdirs, [&](const fs::path& p) { return hidden(p) || guard.is_protected(p); });
      visit(folder);
      // Reversed onto the stack so the first sub-folder is walked first.
      pending.insert(pending.end(), folder.subdirs.rbegin(), folder.subdirs.rend());
    }
  }
}

}  // namespace tavro::assistant
