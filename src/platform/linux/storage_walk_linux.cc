/*
 * Adds up the sizes of the regular files below a folder and reports each to an optional callback.
 * walk reads one folder to its end while take counts files and gathers subfolders, and only then
 * descends. Subfolders open relative to their parent's descriptor, which therefore stays open
 * during the descent.
 */
#include "platform/storage_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

namespace tavro::platform {

namespace {

constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t LISTING_BYTES = 64 * 1024;
// Deeper than this, folders are skipped rather than risk running out of descriptors.
constexpr std::size_t MAX_DEPTH = 256;

bool dot_or_dot_dot(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

class StorageWalk {
 public:
  StorageWalk(const WalkPruning& p, const FileVisit& v) : pruning_(p), visit_(v) {}

  // Walks the open folder and closes it.
  void walk(int fd, std::size_t depth) {
    // One buffer per depth, shared by folders of that depth. Depth grows by one per call, so one
    // push_back is enough, and buf stays valid when the vector grows because the blocks are held
    // by pointer.
    if (buffers_.size() <= depth) buffers_.push_back(std::make_unique_for_overwrite<char[]>(LISTING_BYTES));
    char* const buf = buffers_[depth].get();
    std::vector<std::string> subdirs;
    for (;;) {
      const ssize_t got = ::getdents64(fd, buf, LISTING_BYTES);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const dirent64*>(buf + at);
        at += e->d_reclen;
        take(fd, e->d_name, e->d_type, subdirs);
      }
    }
    for (const std::string& name : subdirs) {
      // Checked between folders, so the total can pass the limit by the rest of the folder being
      // read.
      if (stopped() || depth + 1 >= MAX_DEPTH) break;
      const int sub = ::openat(fd, name.c_str(), DIR_FLAGS);
      if (sub >= 0) walk(sub, depth + 1);
    }
    ::close(fd);
  }

  std::int64_t total = 0;

 private:
  // A stop_above of 0 or less means no limit.
  bool stopped() const { return pruning_.stop_above > 0 && total > pruning_.stop_above; }

  bool pruned(const char* name) const {
    if (pruning_.hidden_folders && name[0] == '.') return true;
    if (pruning_.folder_names.empty()) return false;
    // Only the folder's name is lowered: "Cache" matches a listed "cache", but a listed "Cache"
    // matches nothing.
    std::string low(name);
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(pruning_.folder_names.begin(), pruning_.folder_names.end(), low) != pruning_.folder_names.end();
  }

  void take(int fd, const char* name, unsigned char type, std::vector<std::string>& subdirs) {
    if (dot_or_dot_dot(name)) return;
    struct stat st {};
    if (type == DT_UNKNOWN) {
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
      // Some file systems give no type. What is neither file nor folder becomes DT_LNK here, which
      // is ignored below.
      type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
    } else if (type == DT_REG) {
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    }
    if (type == DT_DIR) {
      if (!pruned(name)) subdirs.emplace_back(name);
      return;
    }
    if (type != DT_REG) return;
    total += st.st_size;
    if (visit_) visit_(name, st.st_size);
  }

  const WalkPruning& pruning_;
  const FileVisit& visit_;
  std::vector<std::unique_ptr<char[]>> buffers_;
};

}  // namespace

// Does not follow a link or add up a folder's contents; -1 means the entry could not be examined.
std::int64_t entry_size(const std::filesystem::path& entry) {
  struct stat st {};
  if (::lstat(entry.c_str(), &st) != 0) return -1;
  return st.st_size;
}

std::int64_t walk_storage(const std::filesystem::path& folder, const WalkPruning& pruning, const FileVisit& visit) {
  StorageWalk w(pruning, visit);
  const int fd = ::open(folder.c_str(), DIR_FLAGS);
  // A folder that cannot be opened, or is itself a symbolic link, gives 0, just like an empty one.
  if (fd >= 0) w.walk(fd, 0);
  return w.total;
}

}  // namespace tavro::platform
