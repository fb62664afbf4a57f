/*
 * Keeps folders and files to their owner alone and reads small files out of a folder. The
 * private-making functions create an entry with owner-only permissions or strip the group and
 * other bits from one that exists, judging it by lstat so that a symlink is not taken for its
 * target. Reading holds the folder open, opens the name relative to that descriptor, and then
 * checks and reads through the file's own descriptor.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/data_folder.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {
struct DataFolderFd {
  int fd;
  ~DataFolderFd() {
    if (fd >= 0) close(fd);
  }
};
}  // namespace

Result<void> make_private_folder(const fs::path& folder) {
  std::error_code ec;
  // The error is dropped because a missing parent makes mkdir below fail, and that failure is
  // reported. Only the last folder is made with mode 0700.
  if (!folder.parent_path().empty()) fs::create_directories(folder.parent_path(), ec);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("Cannot create the folder " + folder.string() + ": " + std::strerror(errno));
  struct stat st{};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail("Cannot create the folder " + folder.string() + ": it exists and is not a folder");
  if (st.st_uid == geteuid() && (st.st_mode & 077) != 0) chmod(folder.c_str(), 0700);
  return {};
}

bool make_private_file(const fs::path& file, bool create) {
  if (create) {
    // O_EXCL fails when the name exists, even as a dangling symlink; control then falls through to
    // the checks on the existing entry.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  struct stat st{};
  if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
  // The mask keeps the owner's own bits: 0644 becomes 0600 and 0755 becomes 0700.
  return (st.st_mode & 077) == 0 || chmod(file.c_str(), st.st_mode & 0700) == 0;
}

void make_private_contents(const fs::path& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    const fs::path path = folder / name;
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) == 0) continue;
    if (S_ISREG(st.st_mode)) chmod(path.c_str(), st.st_mode & 0700);
    else if (S_ISDIR(st.st_mode)) chmod(path.c_str(), 0700);
  }
  closedir(dir);
}

Result<std::string> read_file_inside(const fs::path& folder, const std::string& name, std::size_t max_bytes) {
  // The name must be a single path component. An embedded NUL would make c_str() name a different,
  // shorter file.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return fail("Not a file name: " + name);
  const DataFolderFd dir{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return fail("Cannot open the folder " + folder.string() + ": " + std::strerror(errno));
  // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a writer.
  const DataFolderFd file{openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) return fail("Cannot open " + name + ": " + std::strerror(errno));
  struct stat st{};
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(name + " is not a regular file");
  if (static_cast<std::size_t>(st.st_size) > max_bytes) return fail(name + " is too large");
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  // read may return less than asked, so it repeats. A file that shrank since fstat ends the loop
  // at 0, and the resize drops the unfilled tail.
  while (got < text.size()) {
    const ssize_t n = read(file.fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("Cannot read " + name + ": " + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

}  // namespace tavro::platform
