/*
 * Measures the CPU share of each process between polls and picks the busiest for display.
 * ProcessCpuTracker::measure compares the samples with those kept from its last call and returns
 * shares by sample index. top_processes pairs the two lists by that index, so both must come from
 * the same poll.
 */
#include "monitor/hud_processes.h"

#include <algorithm>

#include "base/rounding.h"
#include "base/text.h"

namespace tavro::monitor {

std::vector<double> ProcessCpuTracker::measure(const std::vector<platform::ProcessSample>& samples,
                                               std::chrono::steady_clock::time_point now) {
  std::vector<double> shares(samples.size(), 0.0);
  std::lock_guard lock(mutex_);
  next_.clear();
  next_.reserve(samples.size());
  // Listings come in pid order, so the last poll's figures are found by walking along.
  const bool ordered = std::is_sorted(samples.begin(), samples.end(),
                                      [](const auto& a, const auto& b) { return a.pid < b.pid; });
  std::size_t j = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const platform::ProcessSample& s = samples[i];
    // Nothing is recorded for such a process, so it needs a new baseline once its CPU time is
    // available.
    if (!s.cpu_seconds) continue;
    const Seen* before = nullptr;
    // Both lists rise by pid, so `j` never has to move back and one pass serves the whole poll.
    if (ordered) {
      while (j < last_.size() && last_[j].pid < s.pid) ++j;
      if (j < last_.size() && last_[j].pid == s.pid) before = &last_[j];
    } else {
      const auto it = std::find_if(last_.begin(), last_.end(), [&](const Seen& x) { return x.pid == s.pid; });
      if (it != last_.end()) before = &*it;
    }
    // A different start means the pid now belongs to another process.
    if (before && before->start_mark == s.start_mark) {
      const double elapsed = std::chrono::duration<double>(now - before->at).count();
      const double used = *s.cpu_seconds - before->cpu_seconds;
      // Using 0.5 s of CPU time over 2 s gives 25; several threads using 3 s in that span give
      // 150.
      if (elapsed > 0.0 && used > 0.0) shares[i] = used / elapsed * 100.0;
    }
    next_.push_back(Seen{s.pid, s.start_mark, *s.cpu_seconds, now});
  }
  // The walk above relies on last_ being in pid order, whatever order this listing had.
  if (!ordered)
    std::sort(next_.begin(), next_.end(), [](const Seen& a, const Seen& b) { return a.pid < b.pid; });
  last_.swap(next_);
  return shares;
}

std::string hud_process_name(std::string_view raw, std::size_t chars) {
  if (raw.empty()) return "unknown";
  std::string name = decode_utf8_lossy(raw);
  // Valid UTF-8 now: each character starts at a byte that is not a continuation byte.
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
    // Cuts only when one character too many begins, so a name of exactly `chars` characters stays
    // whole and no multi-byte character is split.
    if (count == chars) {
      name.resize(i);
      break;
    }
    ++count;
  }
  return name;
}

Json top_processes(const std::vector<platform::ProcessSample>& samples, const std::vector<double>& shares,
                   std::size_t limit) {
  struct Row {
    std::size_t index;
    double cpu;
  };
  std::vector<Row> rows;
  for (std::size_t i = 0; i < samples.size() && i < shares.size(); ++i) {
    // Rounded before filtering and sorting: 2.04 and 2.01 tie at 2.0 and keep the listing order,
    // and 0.04 is left out.
    const double cpu = round1(shares[i]);
    if (cpu > 0.0) rows.push_back({i, cpu});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.cpu > b.cpu; });
  if (rows.size() > limit) rows.resize(limit);

  Json out = Json::array();
  for (const Row& row : rows) {
    const platform::ProcessSample& s = samples[row.index];
    const double mem_mb = s.resident_bytes ? round1(static_cast<double>(*s.resident_bytes) / 1e6) : 0.0;
    out.push_back(Json{{"name", hud_process_name(s.name)}, {"cpu", row.cpu}, {"mem_mb", mem_mb}});
  }
  return out;
}

}  // namespace tavro::monitor
