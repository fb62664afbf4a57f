#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/query_guard.h"
#include "base/task_group.h"

namespace tavro::assistant {

// A regular file of a walked folder. Its path is kept as text: a walk meets many files, and a
// path object costs an allocation for every part of it.
class WalkFile {
 public:
  WalkFile(std::string path, std::size_t name_at) : text_(std::move(path)), name_at_(name_at) {}
  std::filesystem::path path() const { return text_; }
  const std::string& text() const { return text_; }
  std::string_view name() const { return std::string_view(text_).substr(name_at_); }

 private:
  std::string text_;
  std::size_t name_at_;
};

// One folder as the walk sees it: its sub-folders (hidden and protected ones already removed;
// the visitor may remove more before the walk descends) and its files, both in name order.
struct WalkFolder {
  std::filesystem::path dir;
  std::vector<std::filesystem::path> subdirs;
  std::vector<WalkFile> files;
};

// What a walk has found so far, shared by the walking thread and the waiting caller. Once the
// walk is stopped (time limit or cap), nothing more is added.
template <class T>
class WalkFindings {
 public:
  // False when the walk has been stopped; reaching the cap stops it.
  bool add(T item, std::size_t cap = SIZE_MAX) {
    std::lock_guard lock(mutex_);
    if (stop.load()) return false;
    items_.push_back(std::move(item));
    if (items_.size() >= cap) stop = true;
    return true;
  }
  std::vector<T> copy() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  std::atomic<bool> stop{false};

 private:
  mutable std::mutex mutex_;
  std::vector<T> items_;
};

struct WalkSettings {
  std::chrono::milliseconds limit;
  // Called as each folder is entered; lets tests make a walk slow.
  std::function<void(const std::filesystem::path&)> on_folder_for_testing;
};

// Walks the roots depth-first on the calling thread: a folder's own entries before its
// sub-folders; links are neither followed nor reported; protected folders are not looked into;
// unreadable entries are skipped. Ends when `stop` is set.
void walk_folders(const std::vector<std::filesystem::path>& roots, const QueryGuard& guard,
                  const std::atomic<bool>& stop, const WalkSettings& settings,
                  const std::function<void(WalkFolder&)>& visit);

// Runs the walk on a thread of its own and waits for it at most the limit; then stops it and
// returns what was found. A walk still finishing its current folder adds nothing more; `tasks`
// (which must outlive the guard's users) waits for it when its owner ends.
template <class T>
std::vector<T> timed_walk(TaskGroup& tasks, std::vector<std::filesystem::path> roots, const QueryGuard& guard,
                          const WalkSettings& settings,
                          std::function<void(WalkFolder&, WalkFindings<T>&)> visit) {
  struct Shared {
    WalkFindings<T> findings;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  auto shared = std::make_shared<Shared>();
  tasks.spawn("query walk", [shared, roots = std::move(roots), &guard, settings, visit = std::move(visit)] {
    walk_folders(roots, guard, shared->findings.stop, settings,
                 [&](WalkFolder& folder) { visit(folder, shared->findings); });
    std::lock_guard lock(shared->mutex);
    shared->done = true;
    shared->ended.notify_all();
  });
  {
    std::unique_lock lock(shared->mutex);
    shared->ended.wait_for(lock, settings.limit, [&] { return shared->done; });
  }
  shared->findings.stop = true;
  return shared->findings.copy();
}

}  // namespace tavro::assistant
