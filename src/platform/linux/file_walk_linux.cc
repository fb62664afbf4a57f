#include "platform/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/worker_pool.h"
#include "platform/cpu_count.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

// Open folders per walk: at most one per level. Deeper folders give theirs up once listed, and
// their subfolders are opened by path, so deep trees cannot run out of descriptors.
constexpr std::size_t MAX_OPEN_DIRS = 32;
constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr std::size_t LISTING_BYTES = 32 * 1024;
// Listing and examining folders is system-call work that spreads well over a few threads.
constexpr unsigned MAX_WALK_THREADS = 8;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool dot_or_dot_dot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// A subfolder: opened relative to its listed parent while that is open (no path lookup, and a
// link swapped in on the way is not followed), else by its path.
Fd open_child(int parent, const std::string& name, const fs::path& path) {
  if (parent >= 0) {
    Fd fd(::openat(parent, name.c_str(), DIR_FLAGS | O_NOFOLLOW));
    if (fd || errno != EMFILE) return fd;
  }
  return Fd(::open(path.c_str(), DIR_FLAGS | O_NOFOLLOW));
}

struct ListRules {
  const SkipEntry* skip = nullptr;  // by path, for files and folders
  const std::function<bool(std::string_view)>* skip_folder = nullptr;  // by name
  bool keep_files = true;           // else only their bytes are summed
  bool sizes = true;                // else regular files get no status call, and size 0
};

struct Listing {
  std::vector<ListedFile> files;
  std::vector<std::string> subdirs;
  std::int64_t bytes = 0;
};

// Lists an open folder: its regular files with their sizes and its subfolders, in listing order.
// A listing that fails half way keeps what was read before.
void list_folder(int fd, const fs::path& path, char* buf, const ListRules& rules, Listing& out) {
  for (;;) {
    const ssize_t got = ::getdents64(fd, buf, LISTING_BYTES);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + at);
      at += e->d_reclen;
      const char* name = e->d_name;
      if (dot_or_dot_dot(name)) continue;
      unsigned char type = e->d_type;
      struct stat st {};
      // Folders need no status call; links are left alone on the listing's word.
      if ((type == DT_REG && rules.sizes) || type == DT_UNKNOWN) {
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
      }
      if (type != DT_REG && type != DT_DIR) continue;
      if (type == DT_DIR && rules.skip_folder && *rules.skip_folder && (*rules.skip_folder)(name)) continue;
      if (rules.skip && *rules.skip && (*rules.skip)(path / name)) continue;
      if (type == DT_DIR) {
        out.subdirs.emplace_back(name);
      } else {
        out.bytes += static_cast<std::int64_t>(st.st_size);
        if (rules.keep_files) out.files.push_back({name, static_cast<std::int64_t>(st.st_size)});
      }
    }
  }
}

// Top-down on the calling thread, visiting each folder as it is listed.
// The listed bytes are added to `bytes` when given; `visit` may be empty.
void walk_in_order(Fd top, const fs::path& folder, const ListRules& rules, const FolderVisit& visit,
                   std::int64_t* bytes = nullptr) {
  struct Frame {
    Fd fd;
    fs::path path;
    std::vector<std::string> subdirs;
    std::size_t next = 0;
  };
  const auto buf = std::make_unique_for_overwrite<char[]>(LISTING_BYTES);
  std::vector<Frame> stack;
  // Lists a folder and visits it; false once the visit ends the walk.
  const auto enter = [&](Fd fd, fs::path path) {
    if (!fd) return true;
    Listing listing;
    list_folder(fd.get(), path, buf.get(), rules, listing);
    if (bytes) *bytes += listing.bytes;
    if (visit && !visit(path, listing.files)) return false;
    if (listing.subdirs.empty()) return true;
    if (stack.size() + 1 >= MAX_OPEN_DIRS) fd = Fd();
    stack.push_back({std::move(fd), std::move(path), std::move(listing.subdirs), 0});
    return true;
  };
  if (!enter(std::move(top), folder)) return;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.subdirs.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& name = frame.subdirs[frame.next++];
    fs::path child = frame.path / name;
    Fd sub = open_child(frame.fd.get(), name, child);
    if (!enter(std::move(sub), std::move(child))) return;
  }
}

// A folder of a parallel walk: what its listing found, kept for the visits in order.
struct Node {
  fs::path path;
  bool listed = false;
  std::vector<ListedFile> files;
  std::vector<std::unique_ptr<Node>> children;
};

// Lists the tree below `top` on several threads: each listed folder's subfolders go onto a
// shared stack, opened relative to their parent, which stays open until the last is opened.
class ParallelWalk {
 public:
  explicit ParallelWalk(const ListRules& rules, std::size_t enough_files = SIZE_MAX, std::int64_t counted_size = 0)
      : rules_(rules), enough_files_(enough_files), counted_size_(counted_size) {}

  std::int64_t run(Fd top, Node& root) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back({std::make_shared<Fd>(std::move(top)), {}, &root, true});
    }
    // The top folder is listed before helpers join in: a folder without subfolders needs none.
    work(true);
    const unsigned helpers = has_jobs() ? std::min(usable_processors(), MAX_WALK_THREADS) - 1 : 0;
    run_alongside(helpers, [this] { work(false); });
    return total_.load();
  }

 private:
  struct Job {
    std::shared_ptr<Fd> parent;  // the top folder's own descriptor, for the first job
    std::string name;
    Node* node;
    bool top = false;
  };

  bool has_jobs() {
    std::lock_guard lock(mutex_);
    return !jobs_.empty();
  }

  // Takes jobs until none is left and none is running; `one` stops after the first.
  void work(bool one) {
    const auto buf = std::make_unique_for_overwrite<char[]>(LISTING_BYTES);
    std::int64_t bytes = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !jobs_.empty() || active_ == 0; });
      if (jobs_.empty()) break;
      if (counted_.load() >= enough_files_) {
        // Enough listed: the folders left are listed in order by the visits, if they need them.
        jobs_.clear();
        changed_.notify_all();
        if (active_ == 0) break;
        continue;
      }
      Job job = std::move(jobs_.back());
      jobs_.pop_back();
      ++active_;
      lock.unlock();
      std::vector<Job> found = list(job, buf.get(), bytes);
      lock.lock();
      --active_;
      for (Job& j : found) jobs_.push_back(std::move(j));
      if (!found.empty() || active_ == 0) changed_.notify_all();
      if (one) break;
    }
    lock.unlock();
    total_ += bytes;
  }

  std::vector<Job> list(Job& job, char* buf, std::int64_t& bytes) {
    Node& node = *job.node;
    Fd fd = job.top ? std::move(*job.parent) : open_child(job.parent->get(), job.name, node.path);
    job.parent.reset();
    std::vector<Job> found;
    if (!fd) return found;
    Listing listing;
    list_folder(fd.get(), node.path, buf, rules_, listing);
    bytes += listing.bytes;
    if (enough_files_ != SIZE_MAX) {
      std::size_t counted = 0;
      for (const ListedFile& f : listing.files) counted += f.size >= counted_size_ ? 1 : 0;
      counted_ += counted;
    }
    node.files = std::move(listing.files);
    node.listed = true;
    if (listing.subdirs.empty()) return found;
    const auto self = std::make_shared<Fd>(std::move(fd));
    node.children.reserve(listing.subdirs.size());
    // Reversed onto the stack, so that the first subfolder is listed first.
    for (auto it = listing.subdirs.rbegin(); it != listing.subdirs.rend(); ++it) {
      auto child = std::make_unique<Node>();
      child->path = node.path / *it;
      found.push_back({self, std::move(*it), child.get()});
      node.children.push_back(std::move(child));
    }
    std::reverse(node.children.begin(), node.children.end());
    return found;
  }

  const ListRules& rules_;
  const std::size_t enough_files_;
  const std::int64_t counted_size_;
  std::atomic<std::size_t> counted_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Job> jobs_;
  std::size_t active_ = 0;
  std::atomic<std::int64_t> total_{0};
};

// The folder itself may be a link to a folder: that one is followed, as the folder to walk.
Fd open_top(const fs::path& folder) { return Fd(::open(folder.c_str(), DIR_FLAGS)); }

}  // namespace

bool list_folder_names(const fs::path& folder, bool follow_link, FolderNames& out) {
  const Fd fd(::open(folder.c_str(), follow_link ? DIR_FLAGS : DIR_FLAGS | O_NOFOLLOW));
  if (!fd) return false;
  ListRules rules;
  rules.sizes = false;
  Listing listing;
  const auto buf = std::make_unique_for_overwrite<char[]>(LISTING_BYTES);
  list_folder(fd.get(), folder, buf.get(), rules, listing);
  out.folders = std::move(listing.subdirs);
  out.files.reserve(listing.files.size());
  for (ListedFile& f : listing.files) out.files.push_back(std::move(f.name));
  return true;
}

std::int64_t regular_files_size(const fs::path& folder, const SkipEntry& skip) {
  ListRules rules;
  rules.keep_files = false;
  std::int64_t total = 0;
  if (skip) {
    // The question is asked on this thread only, so the walk stays on it.
    rules.skip = &skip;
    walk_in_order(open_top(folder), folder, rules, {}, &total);
    return total;
  }
  Node root;
  root.path = folder;
  return ParallelWalk(rules).run(open_top(folder), root);
}

void walk_files(const fs::path& folder, const FileWalkOptions& options, const FolderVisit& visit) {
  ListRules rules;
  rules.skip_folder = &options.skip_folder;
  if (!options.parallel) {
    walk_in_order(open_top(folder), folder, rules, visit);
    return;
  }
  Node root;
  root.path = folder;
  ParallelWalk(rules, options.enough_files, options.counted_size).run(open_top(folder), root);
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (!node->listed) {
      // Not listed before the walk had enough: its tree is walked here, in order.
      bool ended = false;
      walk_in_order(Fd(::open(node->path.c_str(), DIR_FLAGS | O_NOFOLLOW)), node->path, rules,
                    [&](const fs::path& dir, const std::vector<ListedFile>& files) { return !(ended = !visit(dir, files)); });
      if (ended) return;
      continue;
    }
    if (!visit(node->path, node->files)) return;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(it->get());
  }
}

}  // namespace tavro::platform
