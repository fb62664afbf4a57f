/*
 * Tells whether the process's effective user owns a path, judging a symlink itself; a failed
 * lookup counts as not owned.
 */
#include "platform/linux/file_ownership_linux.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tavro::platform {

bool LinuxFileOwnership::owned_by_user(const std::filesystem::path& path) const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return st.st_uid == ::geteuid();
}

}  // namespace tavro::platform
