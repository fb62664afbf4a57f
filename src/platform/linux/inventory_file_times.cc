/*
 * Reads a file's last use from its status, following links, and gives the id of the current
 * process.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/inventory_file_times.h"

namespace tavro::platform {

std::optional<std::int64_t> last_use_seconds(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Access times can lag behind, as on volumes mounted with noatime, so the later of the two times
  // counts.
  return std::max<std::int64_t>(st.st_atim.tv_sec, st.st_mtim.tv_sec);
}

int own_process_id() { return static_cast<int>(::getpid()); }

}  // namespace tavro::platform
