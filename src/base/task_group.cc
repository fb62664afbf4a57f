#include "base/task_group.h"

#include "base/thread.h"

namespace tavro {

void TaskGroup::spawn(std::string name, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  start_thread(std::move(name), [this, task = std::move(task)] {
    struct Done {
      TaskGroup* group;
      ~Done() {
        // The group is not touched after the lock is released: the owner may destroy it then.
        std::lock_guard lock(group->mutex_);
        if (--group->running_ == 0) group->idle_.notify_all();
      }
    } done{this};
    task();
  }).detach();
}

void TaskGroup::wait_all() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return running_ == 0; });
}

std::size_t TaskGroup::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace tavro
