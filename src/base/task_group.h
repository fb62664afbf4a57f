#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace tavro {

// Runs each task on a thread of its own and lets the owner wait until every task has ended.
// Tasks that fail are logged like any thread of ours ("Unhandled in {name}: ...").
class TaskGroup {
 public:
  TaskGroup() = default;
  ~TaskGroup() { wait_all(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  void spawn(std::string name, std::function<void()> task);
  void wait_all();
  std::size_t running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace tavro
