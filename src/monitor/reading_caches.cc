#include "monitor/reading_caches.h"

#include <algorithm>

#include "monitor/sample_groups.h"

namespace tavro::monitor {

std::vector<FreqEntry> FrequencyCache::get(int logical) {
  std::lock_guard lock(mutex_);
  const auto now = clock_.steady_now();
  if (taken_ && now - *taken_ < FREQ_TTL && !cached_.empty()) return cached_;
  cached_ = read(logical);
  taken_ = now;
  return cached_;
}

std::vector<FreqEntry> FrequencyCache::read(int logical) const {
  std::vector<FreqEntry> entries;
  if (const auto freqs = source_.read_cpu_frequencies(); freqs && !freqs->empty()) {
    for (const auto& f : *freqs) entries.push_back(freq_entry(f));
    return entries;
  }
  const auto overall = source_.read_cpu_frequency();
  if (!overall) return entries;
  entries.assign(static_cast<std::size_t>(std::max(logical, 0)), freq_entry(*overall));
  return entries;
}

OrderedJson TemperatureCache::get() {
  const auto started = clock_.steady_now();
  {
    std::lock_guard lock(mutex_);
    if (taken_ && started - *taken_ < TEMP_TTL) return cached_;
  }
  // The sensor is read without the lock: on some systems the query is slow, and other readers
  // should not queue behind it. Two that miss together both read; the later one wins.
  OrderedJson group = temperature_group(source_.read_temperature());
  std::lock_guard lock(mutex_);
  cached_ = group;
  taken_ = started;  // stamped before the query, so a slow failure is not retried sooner
  return group;
}

}  // namespace tavro::monitor
