#include "base/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/thread.h"

namespace tavro {

namespace {

// Enough for two parallel walks at once on a large machine; further requests share them.
constexpr unsigned MAX_POOL_THREADS = 16;

struct Request {
  const std::function<void()>* body;
  unsigned wanted;        // helper runs still to start
  unsigned running = 0;   // helper runs under way
  std::condition_variable finished;
};

class WorkerPool {
 public:
  void run(unsigned helpers, const std::function<void()>& body) {
    if (helpers == 0) {
      body();
      return;
    }
    Request request{&body, helpers, 0, {}};
    bool start_one = false;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&request);
      start_one = plan_threads(helpers);
    }
    ready_.notify_all();
    if (start_one) start_next();
    // Whatever happens to the caller's run, no helper may still be using `body` afterwards.
    struct Withdraw {
      WorkerPool& pool;
      Request& request;
      ~Withdraw() {
        std::unique_lock lock(pool.mutex_);
        if (request.wanted > 0) std::erase(pool.queue_, &request);
        request.wanted = 0;
        request.finished.wait(lock, [&] { return request.running == 0; });
      }
    } withdraw{*this, request};
    body();
  }

 private:
  // Called with the lock held: counts the threads still to start for `helpers` helpers to be
  // free, and whether the caller must start the first of them. Threads are started one by one,
  // each new thread starting the next, so that the caller pays for one start only and the
  // helpers already started take work meanwhile.
  bool plan_threads(unsigned helpers) {
    const unsigned missing = std::min(helpers > idle_ ? helpers - idle_ : 0, MAX_POOL_THREADS - threads_);
    threads_ += missing;
    idle_ += missing;  // counted as idle from now, so that the next request does not start them again
    const bool first = to_start_ == 0 && missing > 0;
    to_start_ += missing;
    return first;
  }

  // Starts the next planned thread. Threads that cannot be started leave the work to those we
  // have and to the callers, which always take part.
  void start_next() {
    try {
      start_thread("worker", [this] { serve(); }).detach();
    } catch (...) {
      std::lock_guard lock(mutex_);
      threads_ -= to_start_;
      idle_ -= to_start_;
      to_start_ = 0;
    }
  }

  void serve() {
    std::unique_lock lock(mutex_);
    if (--to_start_ > 0) {
      lock.unlock();
      start_next();
      lock.lock();
    }
    for (;;) {
      ready_.wait(lock, [this] { return !queue_.empty(); });
      Request& request = *queue_.front();
      if (--request.wanted == 0) queue_.pop_front();
      ++request.running;
      --idle_;
      lock.unlock();
      run_guarded("worker", *request.body);
      lock.lock();
      ++idle_;
      if (--request.running == 0 && request.wanted == 0) request.finished.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Request*> queue_;
  unsigned threads_ = 0;
  unsigned idle_ = 0;
  unsigned to_start_ = 0;  // planned threads not started yet
};

// Never destroyed: its threads wait on it until the process ends.
WorkerPool& pool() {
  static WorkerPool* const shared = new WorkerPool;
  return *shared;
}

}  // namespace

void run_alongside(unsigned helpers, const std::function<void()>& body) { pool().run(helpers, body); }

void for_each_index(std::size_t count, unsigned helpers, const std::function<void(std::size_t)>& job) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed))
      job(i);
  };
  pool().run(static_cast<unsigned>(std::min<std::size_t>(helpers, count - 1)), take);
}

}  // namespace tavro
