#include "monitor/hud_processes.h"

#include <algorithm>

#include "base/rounding.h"
#include "base/text.h"

namespace tavro::monitor {

std::vector<double> ProcessCpuTracker::measure(const std::vector<platform::ProcessSample>& samples,
                                               std::chrono::steady_clock::time_point now) {
  std::vector<double> shares(samples.size(), 0.0);
  std::unordered_map<int, Seen> seen;
  seen.reserve(samples.size());
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const platform::ProcessSample& s = samples[i];
    if (!s.cpu_seconds) continue;
    const auto before = last_.find(s.pid);
    // A different start means the pid now belongs to another process.
    if (before != last_.end() && before->second.start_mark == s.start_mark) {
      const double elapsed = std::chrono::duration<double>(now - before->second.at).count();
      const double used = *s.cpu_seconds - before->second.cpu_seconds;
      if (elapsed > 0.0 && used > 0.0) shares[i] = used / elapsed * 100.0;
    }
    seen[s.pid] = Seen{s.start_mark, *s.cpu_seconds, now};
  }
  last_ = std::move(seen);
  return shares;
}

std::string hud_process_name(std::string_view raw, std::size_t chars) {
  if (raw.empty()) return "unknown";
  std::string name = decode_utf8_lossy(raw);
  // Valid UTF-8 now: each character starts at a byte that is not a continuation byte.
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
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
