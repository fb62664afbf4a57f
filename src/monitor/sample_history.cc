/*
 * Keeps recent samples in a deque under one mutex, which each method holds for its whole run, so a
 * reader copies out a consistent stretch while another thread records.
 */
#include "monitor/sample_history.h"

#include <algorithm>

namespace tavro::monitor {

void SampleHistory::record(OrderedJson sample) {
  std::lock_guard lock(mutex_);
  ring_.push_back(std::move(sample));
  while (ring_.size() > MAX_HISTORY) ring_.pop_front();
}

OrderedJson SampleHistory::last(int count) const {
  std::lock_guard lock(mutex_);
  OrderedJson out = OrderedJson::array();
  // Negative counts become 0 before the cast, which would otherwise turn them huge; the minimum
  // keeps the start iterator inside the ring.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), ring_.size());
  for (auto it = ring_.end() - static_cast<std::ptrdiff_t>(n); it != ring_.end(); ++it) out.push_back(*it);
  return out;
}

OrderedJson SampleHistory::sparkline(const std::string& key, int count) const {
  std::lock_guard lock(mutex_);
  OrderedJson out = OrderedJson::array();
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), ring_.size());
  for (auto it = ring_.end() - static_cast<std::ptrdiff_t>(n); it != ring_.end(); ++it) {
    const auto value = it->find(key);
    // The 0 keeps one point per sample, so a missing key does not shift the later points.
    out.push_back(value != it->end() ? *value : OrderedJson(0));
  }
  return out;
}

std::size_t SampleHistory::size() const {
  std::lock_guard lock(mutex_);
  return ring_.size();
}

}  // namespace tavro::monitor
