#include "scan/tree_removal.h"

#include <system_error>
#include <vector>

namespace tavro::scan {

namespace fs = std::filesystem;

void remove_contents(const fs::path& folder, const platform::FileOwnership* ownership) {
  std::vector<std::pair<fs::path, bool>> entries;  // path, is a real folder (not a link)
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    const fs::file_status st = it->symlink_status(entry_ec);
    if (entry_ec) continue;
    if (ownership && !ownership->owned_by_user(it->path())) continue;
    entries.emplace_back(it->path(), fs::is_directory(st));
  }
  for (const auto& [path, is_folder] : entries) {
    if (is_folder) remove_contents(path, ownership);
    std::error_code remove_ec;
    fs::remove(path, remove_ec);  // a failure leaves the entry; what is left is measured afterwards
  }
}

}  // namespace tavro::scan
