/*
 * File operations for moving, copying, appending and replacing, built on Linux system calls that
 * report errors as text. Creating a copy and renaming both refuse a name that is taken, while
 * replacing a file goes through a temporary file and a rename. Steps that fail after a new file
 * was created remove it again, with errno passed by value to the undo helper before its unlink can
 * change it.
 */
#include "platform/file_moves.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

std::string move_error_text(int err) { return std::strerror(err); }

class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and tells whether the close succeeded (a late write error shows up here).
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  // Set to -1 by close(), whether or not that succeeds, so the destructor never closes a number
  // that may already be in use again.
  int fd_;
};

// Loops because write may take only part: if 4 of 10 bytes go through, the next round starts at
// the fifth. On false, callers read the reason from errno.
bool write_all_bytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Copies the rest of `in` into `out`: in-kernel first, plain reads and writes where the file
// systems do not allow that.
bool copy_rest(int in, int out) {
  for (;;) {
    // The null offsets make the kernel advance both descriptors' own positions, so the fallback
    // below carries on where this loop stopped.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    break;
  }
  auto buffer = std::make_unique_for_overwrite<char[]>(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(in, buffer.get(), 256 * 1024);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_all_bytes(out, std::string_view(buffer.get(), static_cast<std::size_t>(n)))) return false;
  }
}

}  // namespace

std::optional<FileIdentity> regular_file_identity(const fs::path& path) {
  struct stat st {};
  // lstat does not follow links, so a symlink has no identity here, even if it points to a regular
  // file.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

bool path_taken(const fs::path& path) {
  struct stat st {};
  // Any error but "not found" counts as taken, so a name that can't be examined is not treated as
  // free. A dangling symlink is taken too.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

RenameResult rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {RenameOutcome::done, {}};
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // No atomic no-replace rename on this file system: a hard link fails on a taken name just
    // the same, and the old name is dropped once the new one stands.
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return {RenameOutcome::done, {}};
      // The old name could not be dropped, so the new link is removed again, leaving the file
      // under its old name only.
      err = errno;
      ::unlink(to.c_str());
      return {RenameOutcome::failed, move_error_text(err)};
    }
    err = errno;
  }
  if (err == EEXIST || err == ENOTEMPTY) return {RenameOutcome::exists, {}};
  // Reported apart from other failures, since a rename can't cross file systems but a copy can.
  if (err == EXDEV) return {RenameOutcome::cross_device, {}};
  return {RenameOutcome::failed, move_error_text(err)};
}

Result<void> copy_file_new(const fs::path& from, const fs::path& to) {
  OwnedFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (in.get() < 0) return fail(move_error_text(errno));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return fail(move_error_text(errno));
  // O_EXCL makes a taken name fail here, before undo exists, so undo can only unlink a file this
  // call created. Mode 0600 keeps others out until the final mode is set.
  OwnedFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.get() < 0) return fail(move_error_text(errno));
  const auto undo = [&to](int err) {
    ::unlink(to.c_str());
    return fail(move_error_text(err));
  };
  if (!copy_rest(in.get(), out.get())) return undo(errno);
  // The owner may only be carried over with the right to do so; a copy owned by us is still whole.
  [[maybe_unused]] const int owned = ::fchown(out.get(), st.st_uid, st.st_gid);
  // Comes after fchown, which can clear the set-user-ID and set-group-ID bits.
  if (::fchmod(out.get(), st.st_mode & 07777) != 0) return undo(errno);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  // Comes after the data is written, since writing would move the modification time again.
  if (::futimens(out.get(), times) != 0) return undo(errno);
  if (::fsync(out.get()) != 0) return undo(errno);
  if (!out.close()) return undo(errno);
  return {};
}

Result<void> remove_file(const fs::path& path) {
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return fail(move_error_text(errno));
}

Result<void> append_to_file(const fs::path& path, std::string_view bytes, bool sync) {
  // O_APPEND puts each write at the file's current end, even if another process has added to it
  // meanwhile.
  OwnedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (fd.get() < 0) return fail(move_error_text(errno));
  if (!write_all_bytes(fd.get(), bytes)) return fail(move_error_text(errno));
  if (sync && ::fdatasync(fd.get()) != 0) return fail(move_error_text(errno));
  if (!fd.close()) return fail(move_error_text(errno));
  return {};
}

Result<void> replace_file(const fs::path& path, std::string_view bytes, bool sync) {
  // Lies in the same directory, so the rename stays within one file system: for /a/b and process
  // 42 it is /a/b.tmp-42.
  const fs::path temp = path.string() + ".tmp-" + std::to_string(::getpid());
  OwnedFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) return fail(move_error_text(errno));
  const auto undo = [&temp](int err) {
    ::unlink(temp.c_str());
    return fail(move_error_text(err));
  };
  if (!write_all_bytes(fd.get(), bytes)) return undo(errno);
  // Flushed before the rename, so the final name doesn't come to stand for data not yet on disk.
  if (sync && ::fdatasync(fd.get()) != 0) return undo(errno);
  if (!fd.close()) return undo(errno);
  // The rename swaps the file in one step: readers find either the old contents or the complete
  // new ones.
  if (::rename(temp.c_str(), path.c_str()) != 0) return undo(errno);
  return {};
}

}  // namespace tavro::platform
