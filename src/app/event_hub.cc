/*
 * Fans each page call out to every subscribed stream as one server-sent event. A sender appends
 * the text to each stream's queue and wakes its reader, which takes all that is waiting in one go.
 * Locks are taken hub first, then stream; the reverse order could deadlock.
 */
#include "app/event_hub.h"

#include <algorithm>

namespace tavro::app {

std::optional<std::string> EventHub::Stream::next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // Three outcomes: closed gives absent, even with events still queued; a timeout gives empty
  // text; otherwise the queued events are joined in order.
  ready_.wait_for(lock, wait, [&] { return closed_ || !events_.empty(); });
  if (closed_) return std::nullopt;
  std::string out;
  for (auto& e : events_) out += e;
  events_.clear();
  return out;
}

void EventHub::push(std::string_view function, const std::optional<Json>& argument) {
  deliver(function, argument);
}

size_t EventHub::deliver(std::string_view function, const std::optional<Json>& argument) {
  Json event = {{"fn", function}};
  if (argument) event["arg"] = *argument;
  const std::string text = "data: " + to_json_text(event) + "\n\n";
  std::lock_guard lock(mutex_);
  for (const auto& s : streams_) {
    std::lock_guard stream_lock(s->mutex_);
    s->events_.push_back(text);
    s->ready_.notify_all();
  }
  return streams_.size();
}

size_t EventHub::stream_count() {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

std::shared_ptr<EventHub::Stream> EventHub::subscribe() {
  auto s = std::make_shared<Stream>();
  std::lock_guard lock(mutex_);
  // A late subscriber gets a stream that is already closed, so its first next() returns at once.
  if (closed_) {
    s->closed_ = true;
  } else {
    streams_.push_back(s);
  }
  return s;
}

void EventHub::unsubscribe(const std::shared_ptr<Stream>& stream) {
  std::lock_guard lock(mutex_);
  std::erase(streams_, stream);
}

void EventHub::close_all() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& s : streams_) {
    std::lock_guard stream_lock(s->mutex_);
    s->closed_ = true;
    s->ready_.notify_all();
  }
  streams_.clear();
}

}  // namespace tavro::app
