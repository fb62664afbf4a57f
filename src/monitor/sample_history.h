#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "base/json.h"

namespace tavro::monitor {

inline constexpr std::size_t MAX_HISTORY = 60;

// The most recent samples, oldest first; a full ring drops its oldest sample. Readers get copies.
class SampleHistory {
 public:
  void record(OrderedJson sample);
  // The last `count` samples (fewer when the ring holds fewer; none for count <= 0).
  OrderedJson last(int count = 60) const;
  // `key` of each of the last `count` samples, 0 where a sample lacks it.
  OrderedJson sparkline(const std::string& key, int count = 30) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<OrderedJson> ring_;
};

}  // namespace tavro::monitor
