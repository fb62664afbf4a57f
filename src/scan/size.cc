/*
 * Turns byte counts into short texts and measures folders by handing the walk to the platform
 * layer. The unit is picked from the exact byte count, before any rounding.
 */
#include "scan/size.h"

#include <cstdio>

#include "base/rounding.h"
#include "platform/file_walk.h"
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
    // Ties go to the even number: 1536 bytes is 1.5 and gives "2 KB", and 2560 bytes is 2.5 and
    // also gives "2 KB".
    std::snprintf(buf, sizeof buf, "%lld KB", static_cast<long long>(round_whole(b / 1024)));
  } else {
    std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(bytes));
  }
  return buf;
}

std::int64_t dir_size(const fs::path& folder) { return platform::regular_files_size(folder); }

std::int64_t owned_dir_size(const fs::path& folder, const platform::FileOwnership& ownership) {
  // The predicate names what to leave out, hence the negation: an entry not owned by the user is
  // skipped.
  return platform::regular_files_size(folder, [&](const fs::path& entry) { return !ownership.owned_by_user(entry); });
}

}  // namespace tavro::scan
