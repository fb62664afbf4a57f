/*
 * Takes an exclusive lock on a file without waiting and ties it to an object's lifetime. There are
 * three results: a lock object, a successful null pointer when the lock is held elsewhere, and a
 * failure, so callers must check the pointer as well.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavro::platform {

namespace {

// flock locks belong to the open file, so two opens in one process exclude each other too.
class LinuxFileLock final : public FileLock {
 public:
  explicit LinuxFileLock(int fd) : fd_(fd) {}
  // Closing the descriptor releases the lock.
  ~LinuxFileLock() override { ::close(fd_); }
  LinuxFileLock(const LinuxFileLock&) = delete;
  LinuxFileLock& operator=(const LinuxFileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<FileLock>> try_lock_file(const std::filesystem::path& file) {
  // Close-on-exec keeps a started program from inheriting the descriptor and holding the lock on.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("Cannot open the lock file " + file.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved because close may change errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::unique_ptr<FileLock>();
    return fail("Cannot lock " + file.string() + ": " + std::strerror(err));
  }
  return std::unique_ptr<FileLock>(std::make_unique<LinuxFileLock>(fd));
}

}  // namespace tavro::platform
