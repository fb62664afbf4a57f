/*
 * Decides whether the running copy of the program may replace itself, or gives the reason why not.
 * The executable's path is resolved first, then a build tree is ruled out, and ownership and
 * location are checked last. Each way out either sets self_updatable or fills in refusal.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/installation.h"

namespace tavro::platform {

namespace fs = std::filesystem;

Installation describe_installation(const fs::path& executable) {
  Installation info;
  std::error_code ec;
  // Links are resolved so that the later checks look at the real file and its folder, not at a
  // link placed elsewhere.
  info.executable = executable.empty() ? fs::path() : fs::canonical(executable, ec);
  if (info.executable.empty() || ec) {
    info.refusal = "The program's own file is not known.";
    return info;
  }
  for (fs::path dir = info.executable.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "CMakeCache.txt", ec)) {
      info.development = true;
      info.refusal = "Updates can only be installed in the packaged build.";
      return info;
    }
    // The root folder is its own parent, so without this the loop would not end.
    if (dir == dir.parent_path()) break;
  }
  struct stat st {};
  const std::string folder = info.executable.parent_path().string();
  // Replacing a file needs write access to its folder, so owning the file alone is not enough.
  const bool own = ::stat(info.executable.c_str(), &st) == 0 && st.st_uid == ::geteuid();
  const bool writable = ::access(folder.c_str(), W_OK) == 0;
  const std::string path = info.executable.string();
  const bool system_place = path.starts_with("/usr/") || path.starts_with("/bin/") || path.starts_with("/sbin/") ||
                            path.starts_with("/opt/") || path.starts_with("/snap/");
  // Root passes both tests for packaged files, so system folders are refused for root separately.
  // An ordinary user's own copy below /opt is still accepted.
  if (own && writable && !(system_place && ::geteuid() == 0)) {
    info.self_updatable = true;
  } else {
    info.refusal = "This copy of Tavro was installed by the system's package manager; updates come through it.";
  }
  return info;
}

}  // namespace tavro::platform
