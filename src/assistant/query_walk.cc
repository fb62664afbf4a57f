#include "assistant/query_walk.h"

#include <algorithm>
#include <deque>
#include <system_error>
#include <thread>

#include "platform/cpu_count.h"

namespace tavro::assistant {

namespace fs = std::filesystem;

namespace {

// Listing folders and asking the guard about each subfolder (which resolves its path) is
// system-call work: helpers list folders ahead of the walk, which visits them in order.
constexpr unsigned MAX_LISTING_THREADS = 8;
// How many listed folders may wait for their visit: the helpers' lead, and the memory it takes.
constexpr std::size_t MAX_LISTED_AHEAD = 256;

bool hidden(const fs::path& p) {
  const auto& name = p.native();
  const auto slash = name.find_last_of(fs::path::preferred_separator);
  const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
  return at < name.size() && name[at] == '.';
}

// The folder's entries sorted by name; links and anything unreadable left out. Entries of one
// folder share everything up to their names, so their paths sort as their native texts do.
bool read_folder(const fs::path& dir, const std::atomic<bool>& stop, WalkFolder& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  for (const fs::directory_iterator end; it != end && !stop.load(); it.increment(ec)) {
    std::error_code st_ec;
    const fs::file_status st = it->symlink_status(st_ec);
    if (st_ec) continue;
    if (fs::is_directory(st)) out.subdirs.push_back(it->path());
    else if (fs::is_regular_file(st)) out.files.push_back(*it);
  }
  std::sort(out.subdirs.begin(), out.subdirs.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
  std::sort(out.files.begin(), out.files.end(),
            [](const auto& a, const auto& b) { return a.path().native() < b.path().native(); });
  return true;
}

// A folder of the walk: listed by a helper (or the walk itself), then visited.
struct Node {
  WalkFolder folder;
  bool root = false;
  bool listed = false;
  bool readable = false;
  bool protected_root = false;
  bool taken = false;    // a helper or the walk lists it (or it was dropped before)
  bool dropped = false;  // removed by the visit of its parent: never visited
  std::vector<Node*> children;  // the subfolders kept by the listing, in name order
};

// Lists the folders of one root ahead of the walk, on a few helper threads.
class Lister {
 public:
  Lister(const QueryGuard& guard, const std::atomic<bool>& stop) : guard_(guard), stop_(stop) {}
  ~Lister() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_.notify_all();
    if (spawner_.joinable()) spawner_.join();
  }

  // The helpers are started by a thread of their own, so that the walk starts at once.
  void start(unsigned helpers) {
    if (helpers == 0) return;
    try {
      spawner_ = std::thread([this, helpers] {
        std::vector<std::thread> others;
        try {
          for (unsigned i = 1; i < helpers && !closing(); ++i) others.emplace_back([this] { help(); });
        } catch (...) {
          // Fewer helpers: the ones there are list the folders.
        }
        help();
        for (std::thread& t : others) t.join();
      });
    } catch (...) {
      // No helper: the walk lists every folder itself.
    }
  }

  // Queues the folder to be listed; its node lives until the walk is over.
  Node* add(fs::path dir, bool root) {
    std::lock_guard lock(mutex_);
    return add_locked(std::move(dir), root);
  }

  Node* add_locked(fs::path dir, bool root) {
    nodes_.emplace_back();
    Node* node = &nodes_.back();
    node->folder.dir = std::move(dir);
    node->root = root;
    todo_.push_back(node);
    work_.notify_one();
    return node;
  }

  // A listed folder's subfolders are queued at once, so that helpers can run ahead of the walk;
  // reversed, so that the first subfolder is taken first.
  void queue_children(Node& node) {
    for (auto it = node.folder.subdirs.rbegin(); it != node.folder.subdirs.rend(); ++it)
      node.children.push_back(add_locked(*it, false));
    std::reverse(node.children.begin(), node.children.end());
  }

  // Waits until the node is listed, listing it here when no helper has taken it yet.
  void wait_listed(Node* node) {
    std::unique_lock lock(mutex_);
    if (!node->listed) {
      if (!node->taken) {
        node->taken = true;
        lock.unlock();
        list(*node);
        lock.lock();
        node->listed = true;
        ++ahead_;
        queue_children(*node);
      }
      listed_.wait(lock, [&] { return node->listed; });
    }
  }

  // The node will not be visited: it is not listed, or no longer counts towards the lead.
  void drop(Node* node) {
    std::lock_guard lock(mutex_);
    std::vector<Node*> tree{node};
    while (!tree.empty()) {
      Node* n = tree.back();
      tree.pop_back();
      n->dropped = true;
      if (!n->taken) {
        n->taken = true;  // the helpers pass it by
      } else if (n->listed) {
        --ahead_;
        tree.insert(tree.end(), n->children.begin(), n->children.end());
      }
    }
    work_.notify_all();
  }

  // The visit is over: the node no longer counts towards the helpers' lead.
  void visited(Node* node) {
    std::lock_guard lock(mutex_);
    node->folder = WalkFolder{};
    if (ahead_-- == MAX_LISTED_AHEAD) work_.notify_all();
  }

 private:
  void help() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return closing_ || (!todo_.empty() && ahead_ < MAX_LISTED_AHEAD); });
      if (closing_) return;
      // The folder queued last is the next one the walk visits, most likely.
      Node* node = todo_.back();
      todo_.pop_back();
      if (node->taken) continue;
      node->taken = true;
      ++ahead_;
      lock.unlock();
      list(*node);
      lock.lock();
      node->listed = true;
      if (node->dropped) --ahead_;
      else queue_children(*node);
      listed_.notify_one();
    }
  }

  // The listing and the guard's answers; hidden and protected subfolders removed.
  void list(Node& node) {
    if (stop_.load()) return;
    if (node.root && guard_.is_protected(node.folder.dir)) {
      node.protected_root = true;
      return;
    }
    node.readable = read_folder(node.folder.dir, stop_, node.folder);
    if (!node.readable) return;
    std::erase_if(node.folder.subdirs, [&](const fs::path& p) { return hidden(p) || guard_.is_protected(p); });
  }

  const QueryGuard& guard_;
  const std::atomic<bool>& stop_;
  std::mutex mutex_;
  std::condition_variable work_;    // helpers wait for folders to list
  std::condition_variable listed_;  // the walk waits for its next folder
  std::deque<Node> nodes_;  // a deque: the nodes stay where they are
  std::vector<Node*> todo_;
  std::size_t ahead_ = 0;
  bool closing_ = false;
  std::thread spawner_;  // last: it uses everything above

  bool closing() {
    std::lock_guard lock(mutex_);
    return closing_;
  }
};

}  // namespace

void walk_folders(const std::vector<fs::path>& roots, const QueryGuard& guard, const std::atomic<bool>& stop,
                  const WalkSettings& settings, const std::function<void(WalkFolder&)>& visit) {
  const unsigned helpers = std::min(platform::usable_processors(), MAX_LISTING_THREADS) - 1;
  for (const fs::path& root : roots) {
    Lister lister(guard, stop);
    std::vector<Node*> pending{lister.add(root, true)};
    lister.start(helpers);
    while (!pending.empty()) {
      if (stop.load()) break;
      Node* node = pending.back();
      pending.pop_back();
      if (settings.on_folder_for_testing) settings.on_folder_for_testing(node->folder.dir);
      lister.wait_listed(node);
      if (stop.load()) break;
      if (node->protected_root || !node->readable) {
        lister.visited(node);
        continue;
      }
      visit(node->folder);
      // The subfolders the visit kept, reversed onto the stack so the first is walked first.
      const std::vector<fs::path>& kept = node->folder.subdirs;
      for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
        if (std::find(kept.begin(), kept.end(), (*it)->folder.dir) != kept.end()) pending.push_back(*it);
        else lister.drop(*it);
      }
      lister.visited(node);
    }
  }
}

}  // namespace tavro::assistant
