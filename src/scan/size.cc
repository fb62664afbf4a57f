#include "scan/size.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "base/rounding.h"
#include "storage/thresholds.h"

namespace tavro::scan {

namespace fs = std::filesystem;
using storage::GB;
using storage::MB;

std::string fmt_size(std::int64_t bytes) {
  char buf[64];
  const double b = static_cast<double>(bytes);
  if (bytes >= GB) {
    std::snprintf(buf, sizeof buf, "%.1f GB", round1(b / GB));
  } else if (bytes >= MB) {
    std::snprintf(buf, sizeof buf, "%lld MB", static_cast<long long>(round_whole(b / MB)));
  } else if (bytes >= 1024) {
    std::snprintf(buf, sizeof buf, "%lld KB", static_cast<long long>(round_whole(b / 1024)));
  } else {
    std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(bytes));
  }
  return buf;
}

namespace {

std::int64_t walk_size(const fs::path& folder, const platform::FileOwnership* ownership) {
  std::int64_t total = 0;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code entry_ec;
      const fs::file_status st = it->symlink_status(entry_ec);
      if (entry_ec || fs::is_symlink(st)) continue;
      if (ownership && !ownership->owned_by_user(it->path())) continue;
      if (fs::is_directory(st)) {
        pending.push_back(it->path());
      } else if (fs::is_regular_file(st)) {
        const std::uintmax_t size = it->file_size(entry_ec);
        if (!entry_ec) total += static_cast<std::int64_t>(size);
      }
    }
  }
  return total;
}

}  // namespace

std::int64_t dir_size(const fs::path& folder) { return walk_size(folder, nullptr); }

std::int64_t owned_dir_size(const fs::path& folder, const platform::FileOwnership& ownership) {
  return walk_size(folder, &ownership);
}

}  // namespace tavro::scan
