#include "platform/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

// Open folders per tree: at most one per level. Past this depth a folder is queued by its path
// and walked afterwards as a tree of its own, so deep trees cannot run out of descriptors.
constexpr std::size_t MAX_OPEN_DIRS = 32;
constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr std::size_t LISTING_BYTES = 32 * 1024;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool dot_or_dot_dot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// A listed folder whose subfolders are still to be walked; it stays open so that they are opened
// relative to it (no path lookups, and a link swapped in on the way is not followed).
struct Frame {
  Fd fd;
  fs::path path;
  std::vector<std::string> subdirs;
  std::size_t next = 0;
};

class SizeWalk {
 public:
  explicit SizeWalk(const SkipEntry& skip) : skip_(skip), listing_(std::make_unique_for_overwrite<char[]>(LISTING_BYTES)) {}

  void walk_tree(Fd top, fs::path path) {
    std::vector<Frame> stack;
    enter(stack, std::move(top), std::move(path));
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next == frame.subdirs.size()) {
        stack.pop_back();
        continue;
      }
      const std::string& name = frame.subdirs[frame.next++];
      fs::path child = frame.path / name;
      if (stack.size() >= MAX_OPEN_DIRS) {
        deferred_.push_back(std::move(child));
        continue;
      }
      Fd sub(::openat(frame.fd.get(), name.c_str(), DIR_FLAGS | O_NOFOLLOW));
      enter(stack, std::move(sub), std::move(child));
    }
  }

  void walk_deferred() {
    while (!deferred_.empty()) {
      fs::path path = std::move(deferred_.back());
      deferred_.pop_back();
      Fd fd(::open(path.c_str(), DIR_FLAGS | O_NOFOLLOW));
      walk_tree(std::move(fd), std::move(path));
    }
  }

  std::int64_t total() const { return total_; }

 private:
  // Lists the folder: its files are counted now, its subfolders kept for later.
  void enter(std::vector<Frame>& stack, Fd fd, fs::path path) {
    if (!fd) return;
    Frame frame{std::move(fd), std::move(path), {}, 0};
    char* const buf = listing_.get();
    for (;;) {
      // A listing that fails half way keeps what was read before.
      const ssize_t got = ::getdents64(frame.fd.get(), buf, LISTING_BYTES);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const dirent64*>(buf + at);
        at += e->d_reclen;
        take(frame, e->d_name, e->d_type);
      }
    }
    if (!frame.subdirs.empty()) stack.push_back(std::move(frame));
  }

  void take(Frame& frame, const char* name, unsigned char type) {
    if (dot_or_dot_dot(name)) return;
    struct stat st {};
    // Folders need no status call; links are left alone on the listing's word.
    if (type == DT_REG || type == DT_UNKNOWN) {
      if (::fstatat(frame.fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
      type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    if (type != DT_REG && type != DT_DIR) return;
    if (skip_ && skip_(frame.path / name)) return;
    if (type == DT_REG) {
      total_ += static_cast<std::int64_t>(st.st_size);
    } else {
      frame.subdirs.emplace_back(name);
    }
  }

  const SkipEntry& skip_;
  std::unique_ptr<char[]> listing_;
  std::int64_t total_ = 0;
  std::vector<fs::path> deferred_;
};

}  // namespace

std::int64_t regular_files_size(const fs::path& folder, const SkipEntry& skip) {
  SizeWalk walk(skip);
  // The folder itself may be a link to a folder: that one is followed, as the folder to measure.
  walk.walk_tree(Fd(::open(folder.c_str(), DIR_FLAGS)), folder);
  walk.walk_deferred();
  return walk.total();
}

}  // namespace tavro::platform
