#include "scan/duplicates.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "scan/file_digest.h"
#include "scan/size.h"
#include "scan/tables.h"

namespace tavro::scan {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t PROGRESS_STEP = 100;
constexpr unsigned MAX_DIGEST_THREADS = 8;

bool skipped_dir(const fs::path& dir) {
  const std::string name = dir.filename().string();
  return std::find(SKIP_DIRS.begin(), SKIP_DIRS.end(), name) != SKIP_DIRS.end();
}

// Digests the files of `todo` (candidate numbers, ascending) on worker threads. The owner opens
// the work up to a candidate number step by step, so that nothing past a progress call is read
// before that call has returned.
class DigestPool {
 public:
  DigestPool(const std::vector<Candidate>& candidates, std::vector<std::size_t> todo)
      : candidates_(candidates), todo_(std::move(todo)), digests_(candidates.size()) {
    unsigned n = std::max(1u, std::min(std::thread::hardware_concurrency(), MAX_DIGEST_THREADS));
    n = static_cast<unsigned>(std::min<std::size_t>(n, todo_.size()));
    try {
      for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
    } catch (...) {
      stop_and_join();
      throw;
    }
  }
  ~DigestPool() { stop_and_join(); }
  DigestPool(const DigestPool&) = delete;
  DigestPool& operator=(const DigestPool&) = delete;

  // Lets the workers take every candidate numbered below `end`.
  void open_up_to(std::size_t end) {
    {
      std::lock_guard lock(mutex_);
      opened_ = static_cast<std::size_t>(std::lower_bound(todo_.begin(), todo_.end(), end) - todo_.begin());
    }
    more_work_.notify_all();
  }
  // Waits until every opened candidate has its digest (or has failed to be read).
  void wait_opened() {
    std::unique_lock lock(mutex_);
    work_done_.wait(lock, [this] { return finished_ == opened_; });
  }
  // After wait_opened(): the digests, absent for files not digested or not readable.
  const std::vector<std::optional<std::string>>& digests() const { return digests_; }

 private:
  void stop_and_join() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    more_work_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  void work() {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        more_work_.wait(lock, [this] { return stop_ || taken_ < opened_; });
        if (stop_) return;
        index = todo_[taken_++];
      }
      std::optional<std::string> digest;
      try {
        digest = md5_of_file(candidates_[index].path);
      } catch (...) {
        digest.reset();  // out of memory for the buffer: treated as unreadable
      }
      {
        std::lock_guard lock(mutex_);
        digests_[index] = std::move(digest);
        ++finished_;
      }
      work_done_.notify_all();
    }
  }

  const std::vector<Candidate>& candidates_;
  const std::vector<std::size_t> todo_;
  std::vector<std::optional<std::string>> digests_;
  std::mutex mutex_;
  std::condition_variable more_work_;
  std::condition_variable work_done_;
  std::size_t opened_ = 0;
  std::size_t taken_ = 0;
  std::size_t finished_ = 0;
  bool stop_ = false;
  std::vector<std::thread> workers_;  // last: started once everything above exists
};

DuplicateGroup make_group(const std::vector<Candidate>& candidates, const std::vector<std::size_t>& members) {
  DuplicateGroup g;
  std::int64_t largest = 0;
  for (const std::size_t i : members) {
    const Candidate& c = candidates[i];
    g.files.push_back(DuplicateFile{c.path.string(), c.size, c.path.filename().string()});
    g.total_bytes += c.size;
    largest = std::max(largest, c.size);
  }
  g.count = static_cast<std::int64_t>(members.size());
  g.saveable_bytes = g.total_bytes - largest;
  g.saveable_fmt = fmt_size(g.saveable_bytes);
  g.total_fmt = fmt_size(g.total_bytes);
  return g;
}

}  // namespace

std::vector<Candidate> collect_candidates(const fs::path& folder, std::size_t max_files, std::int64_t min_size) {
  std::vector<Candidate> out;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::vector<fs::path> subdirs;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code entry_ec;
      const fs::file_status st = it->symlink_status(entry_ec);
      if (entry_ec || fs::is_symlink(st)) continue;
      if (fs::is_directory(st)) {
        if (!skipped_dir(it->path())) subdirs.push_back(it->path());
        continue;
      }
      if (!fs::is_regular_file(st)) continue;
      const std::uintmax_t size = it->file_size(entry_ec);
      if (entry_ec) continue;
      if (static_cast<std::int64_t>(size) >= min_size) out.push_back({it->path(), static_cast<std::int64_t>(size)});
    }
    if (out.size() >= max_files) break;
    // Top-down: the first subfolder's whole tree comes before the second subfolder.
    pending.insert(pending.end(), std::make_move_iterator(subdirs.rbegin()), std::make_move_iterator(subdirs.rend()));
  }
  if (out.size() > max_files) out.resize(max_files);
  return out;
}

Result<std::vector<DuplicateGroup>> group_duplicates(const std::vector<Candidate>& candidates,
                                                     const ProgressCallback& progress_cb) {
  const std::size_t n = candidates.size();
  // A file whose size no other candidate has cannot have a twin, so it is never read.
  std::unordered_map<std::int64_t, int> same_size;
  for (const Candidate& c : candidates) ++same_size[c.size];
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < n; ++i) {
    if (same_size[candidates[i].size] > 1) todo.push_back(i);
  }

  std::vector<std::optional<std::string>> digests;
  {
    DigestPool pool(candidates, std::move(todo));
    if (!progress_cb) {
      pool.open_up_to(n);
    } else {
      for (std::size_t start = 0; start < n; start += PROGRESS_STEP) {
        pool.wait_opened();  // the figure given is the number of files done
        if (Result<> r = progress_cb(static_cast<int>(start), static_cast<int>(n)); !r) return std::unexpected(r.error());
        pool.open_up_to(std::min(n, start + PROGRESS_STEP));
      }
    }
    pool.wait_opened();
    digests = pool.digests();
  }

  std::map<std::string, std::size_t> group_of;
  std::vector<std::vector<std::size_t>> members;
  for (std::size_t i = 0; i < n; ++i) {
    if (!digests[i]) continue;
    const auto [it, fresh] = group_of.emplace(*digests[i], members.size());
    if (fresh) members.emplace_back();
    members[it->second].push_back(i);
  }
  std::vector<DuplicateGroup> groups;
  for (const auto& m : members) {
    if (m.size() >= 2) groups.push_back(make_group(candidates, m));
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.saveable_bytes > b.saveable_bytes; });
  return groups;
}

}  // namespace tavro::scan
