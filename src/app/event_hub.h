#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/push_target.h"

namespace tavro::app {

// Fans pushes out to the connected event streams. With no stream connected a push is dropped,
// as a push into a page that is not there would be.
class EventHub final {
 public:
  class Stream {
   public:
    // Waits up to `wait` for events; returns them as SSE text (empty on time-out). Absent once
    // the hub is closed.
    std::optional<std::string> next(std::chrono::milliseconds wait);

   private:
    friend class EventHub;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> events_;
    bool closed_ = false;
  };

  void push(std::string_view function, const std::optional<Json>& argument);
  // Like push, and says to how many streams the event went.
  size_t deliver(std::string_view function, const std::optional<Json>& argument);

  size_t stream_count();
  std::shared_ptr<Stream> subscribe();
  void unsubscribe(const std::shared_ptr<Stream>& stream);
  void close_all();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Stream>> streams_;
  bool closed_ = false;
};

}  // namespace tavro::app
