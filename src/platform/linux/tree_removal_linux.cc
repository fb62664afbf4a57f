/*
 * Removes or measures a folder tree under a TreeRule that says which entries must stay. One
 * recursive walk serves both: it opens folders without following links and reaches entries by name
 * relative to the open descriptor, so renaming a folder higher up does not lead it elsewhere.
 * Every step reports whether its entry is gone, and a folder is removed only once it is empty.
 * Freed bytes, the first error and completeness gather in one shared outcome. An entry kept by a
 * rule makes the outcome incomplete without setting an error.
 */
#include "platform/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

// O_NOFOLLOW makes the open fail when the last part of the path is a link, which keeps the walk
// inside the tree.
constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t LISTING_BYTES = 32 * 1024;

std::mutex hook_mutex;
TreeHook tree_hook;
// Lets the walk skip the mutex when no hook is set. tree_hook itself is touched only under
// hook_mutex.
std::atomic<bool> hook_set{false};

// Owns one descriptor and closes it once. A moved-from object holds -1, which the destructor
// skips.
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

std::chrono::system_clock::time_point changed_at(const struct stat& st) {
  // The later of content and status change: an unpacked archive keeps old content dates but its
  // files were created just now.
  const timespec& t = (st.st_ctim.tv_sec > st.st_mtim.tv_sec) ? st.st_ctim : st.st_mtim;
  return std::chrono::system_clock::time_point{std::chrono::seconds{t.tv_sec}};
}

// A pid file (".pid" or ".lock" holding a process id) of a process that is still running.
bool pid_file_of_running_program(int fd, const std::string& name) {
  if (!name.ends_with(".pid") && !name.ends_with(".lock")) return false;
  char buf[32];
  const ssize_t got = ::pread(fd, buf, sizeof buf - 1, 0);
  if (got <= 0) return false;
  const char* begin = buf;
  const char* end = buf + got;
  while (begin < end && (*begin == ' ' || *begin == '\n')) ++begin;
  int pid = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, pid);
  // kill treats zero and negative numbers as process groups, so only a positive pid may reach it.
  // Text after the digits is ignored: "1234\n" gives 1234.
  if (ec != std::errc() || ptr == begin || pid <= 0) return false;
  // Signal 0 is not delivered; it only tests for the process. EPERM means that it exists but
  // belongs to someone else.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Whether another program holds a lock on the file (flock or a POSIX record lock), or the file is
// the pid file of a running program. A file that cannot be opened is not known to be locked.
bool held_by_a_program(int dirfd, const std::string& name) {
  // O_NONBLOCK keeps the open from waiting if a pipe has taken the name since the entry was
  // checked.
  Fd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return false;
  struct flock probe {};
  // A write lock conflicts with read and write locks alike, so asking about one finds both.
  // F_GETLK takes no lock, and a zero length covers the whole file.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd.get(), F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  // flock offers no query, so the lock is taken for a moment and released at once.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd.get(), LOCK_UN);
  return pid_file_of_running_program(fd.get(), name);
}

bool system_top_entry(const std::string& name) { return name.starts_with(".") || name.starts_with("systemd-private-"); }

// Holds what the whole recursion shares: the rule, the mode, the listing buffer and the outcome.
// One buffer is enough because list() copies all names out before the walk goes deeper. The rule
// is kept by reference and must outlive the walk.
class TreeWalk {
 public:
  TreeWalk(const TreeRule& rule, bool remove) : rule_(rule), remove_(remove), listing_(std::make_unique_for_overwrite<char[]>(LISTING_BYTES)) {}

  // Walks the opened folder; true when nothing is left in it.
  bool walk(int dirfd, const fs::path& path, dev_t dev, bool top) {
    std::vector<std::pair<std::string, unsigned char>> names;
    if (!list(dirfd, names)) return false;
    bool emptied = true;
    for (const auto& [name, type] : names) {
      if (top && rule_.keep_system_top_entries && system_top_entry(name)) {
        emptied = false;
        continue;
      }
      // An entry that stays does not stop the loop, so everything else that may go is still taken.
      if (!take(dirfd, path, dev, name, type)) emptied = false;
    }
    return emptied;
  }

  TreeRemoval outcome;

 private:
  bool list(int dirfd, std::vector<std::pair<std::string, unsigned char>>& names) {
    char* const buf = listing_.get();
    for (;;) {
      const ssize_t got = ::getdents64(dirfd, buf, LISTING_BYTES);
      if (got < 0) {
        fail(errno);
        return false;
      }
      if (got == 0) return true;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const dirent64*>(buf + at);
        // Records vary in length, and d_reclen leads to the next one.
        at += e->d_reclen;
        if (!dot_or_dot_dot(e->d_name)) names.emplace_back(e->d_name, e->d_type);
      }
    }
  }

  bool allowed(const struct stat& st) const {
    if (rule_.owned_only && st.st_uid != ::geteuid()) return false;
    // A change exactly at the limit counts as too new, so the entry stays.
    if (rule_.unchanged_before && changed_at(st) >= *rule_.unchanged_before) return false;
    return true;
  }

  // One entry of the folder; true when it is gone afterwards.
  bool take(int dirfd, const fs::path& path, dev_t dev, const std::string& name, unsigned char type) {
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return true;  // gone meanwhile
      fail(errno);
      return false;
    }
    (void)type;
    if (S_ISDIR(st.st_mode)) return take_folder(dirfd, path, dev, name, st);
    if (S_ISLNK(st.st_mode)) {
      // For a link only the owner matters, not its age. The link itself is removed, its target is
      // untouched, and no bytes are counted.
      if (rule_.owned_only && st.st_uid != ::geteuid()) return false;
      return unlink(dirfd, name, 0, 0);
    }
    if (!S_ISREG(st.st_mode)) return false;  // sockets, pipes and devices stay
    if (!allowed(st)) return false;
    if (rule_.keep_locked_files && held_by_a_program(dirfd, name)) return false;
    if (!remove_) {
      outcome.freed += st.st_size;
      return true;
    }
    return unlink(dirfd, name, 0, st.st_size);
  }

  bool take_folder(int dirfd, const fs::path& path, dev_t dev, const std::string& name, const struct stat& st) {
    if (rule_.owned_only && st.st_uid != ::geteuid()) return false;
    if (st.st_dev != dev) return false;  // a mount point: another file system is never entered
    if (hook_set.load()) {
      // The mutex stays held while the hook runs, so a hook must not set another hook or walk a
      // tree with subfolders.
      std::lock_guard lock(hook_mutex);
      if (tree_hook) tree_hook(path, name);
    }
    Fd sub(::openat(dirfd, name.c_str(), DIR_FLAGS));
    if (!sub) {
      // Swapped for a link or something else since it was listed: judged again as what it is now.
      if (errno == ELOOP || errno == ENOTDIR) return take(dirfd, path, dev, name, DT_UNKNOWN);
      fail(errno);
      return false;
    }
    struct stat opened {};
    if (::fstat(sub.get(), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
      return false;  // another folder was moved in under the name: left alone
    }
    const bool emptied = walk(sub.get(), path / name, dev, false);
    // Uses the reading from before the walk on purpose: removing entries updates the folder's own
    // change time, so a fresh reading would make it look too new for unchanged_before.
    if (!emptied || !remove_ || !allowed(st)) return false;
    return unlink(dirfd, name, AT_REMOVEDIR, 0);
  }

  bool unlink(int dirfd, const std::string& name, int flags, std::int64_t size) {
    if (!remove_) return true;
    if (::unlinkat(dirfd, name.c_str(), flags) != 0) {
      // Someone else removed it first: it counts as gone but adds nothing to the freed bytes.
      if (errno == ENOENT) return true;
      fail(errno);
      return false;
    }
    outcome.freed += size;
    return true;
  }

  void fail(int err) {
    outcome.complete = false;
    // Later errors do not replace the first one.
    if (!outcome.error) outcome.error = std::error_code(err, std::generic_category());
  }

  const TreeRule& rule_;
  bool remove_;
  std::unique_ptr<char[]> listing_;
};

TreeRemoval walk_contents(const fs::path& folder, const TreeRule& rule, bool remove, struct stat* top_stat) {
  TreeWalk w(rule, remove);
  Fd fd(::open(folder.c_str(), DIR_FLAGS));
  if (!fd) {
    w.outcome.complete = false;
    w.outcome.error = std::error_code(errno, std::generic_category());
    return w.outcome;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    w.outcome.complete = false;
    w.outcome.error = std::error_code(errno, std::generic_category());
    return w.outcome;
  }
  // Gives remove_tree the identity of the folder really opened, to compare before removing it by
  // name.
  if (top_stat) *top_stat = st;
  if (!w.walk(fd.get(), folder, st.st_dev, true)) w.outcome.complete = false;
  return w.outcome;
}

}  // namespace

TreeRemoval remove_tree_contents(const fs::path& folder, const TreeRule& rule) {
  return walk_contents(folder, rule, true, nullptr);
}

TreeRemoval remove_tree(const fs::path& folder, const TreeRule& rule) {
  struct stat top {};
  TreeRemoval out = walk_contents(folder, rule, true, &top);
  if (!out.complete) return out;
  // A bare name such as "cache" has no parent part, so its parent is the current folder.
  const fs::path parent = folder.parent_path().empty() ? fs::path(".") : folder.parent_path();
  Fd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat now {};
  const std::string name = folder.filename().string();
  // The folder is removed by its name in its parent only while that name is still the folder
  // that was emptied.
  if (!parent_fd || ::fstatat(parent_fd.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      now.st_ino != top.st_ino || now.st_dev != top.st_dev) {
    out.complete = false;
    return out;
  }
  if (rule.owned_only && now.st_uid != ::geteuid()) {
    out.complete = false;
    return out;
  }
  // Removes only an empty folder: if something was added since the walk, this fails and is
  // reported, and the new entry survives.
  if (::unlinkat(parent_fd.get(), name.c_str(), AT_REMOVEDIR) != 0) {
    out.complete = false;
    if (!out.error) out.error = std::error_code(errno, std::generic_category());
  }
  return out;
}

std::int64_t measure_tree(const fs::path& folder, const TreeRule& rule) {
  // When measuring, subfolders are reported as still there, so the outcome's completeness says
  // nothing and only the freed bytes are used.
  return walk_contents(folder, rule, false, nullptr).freed;
}

// Applies the walk's tests for a single entry without removing it. A link needs only the right
// owner, and folders and special files are refused.
bool file_allowed(const fs::path& file, const TreeRule& rule) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return false;
  if (rule.owned_only && st.st_uid != ::geteuid()) return false;
  if (S_ISLNK(st.st_mode)) return true;
  if (!S_ISREG(st.st_mode)) return false;
  if (rule.unchanged_before && changed_at(st) >= *rule.unchanged_before) return false;
  if (rule.keep_locked_files) {
    const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir && held_by_a_program(dir.get(), file.filename().string())) return false;
  }
  return true;
}

void set_tree_hook_for_testing(TreeHook hook) {
  std::lock_guard lock(hook_mutex);
  tree_hook = std::move(hook);
  // An empty hook clears the flag, so walks go back to skipping the mutex.
  hook_set.store(static_cast<bool>(tree_hook));
}

}  // namespace tavro::platform
