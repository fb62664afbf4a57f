/*
 * Turns the text of /proc files into counters and figures. Each reader takes the whole text, cuts
 * it into lines and then into words or fields that are views of the caller's buffer, and returns
 * values that no longer refer to it. Where a needed line is absent or malformed the result is an
 * empty optional, while the reader of clock figures gives an empty list and the core counter gives
 * zero.
 */
#include "platform/linux/metrics_parse.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "base/text.h"

namespace tavro::platform::metrics {

namespace {

// The views point into text and are valid only while its buffer lives. Blank lines are kept as
// empty views, which physical_cores_from_cpuinfo relies on, but a final newline adds nothing:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A run of spaces and tabs counts as one separator, so the double space after "cpu" in /proc/stat
// and the padding of other tables produce no empty words.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The whole word has to be a number. from_chars stops at the first character that is not a digit,
// so the ptr test is what rejects "12kB"; an empty word, a minus sign or a value above 64 bits
// fails as well.
std::optional<std::uint64_t> unsigned_of(std::string_view word) {
  std::uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
  return value;
}

bool is_core_label(std::string_view word) {
  // "cpu0" and "cpu12" pass. The bare "cpu" of the summary line does not, so it is never counted
  // as a core.
  if (word.size() <= 3 || !starts_with(word, "cpu")) return false;
  return unsigned_of(word.substr(3)).has_value();
}

std::optional<CpuTimes> times_of(const std::vector<std::string_view>& words) {
  // user nice system idle iowait irq softirq steal [guest guest_nice]; old kernels stop early.
  if (words.size() < 5) return std::nullopt;
  // Columns that the line lacks stay zero. The limit of eight keeps the guest columns out of the
  // sum.
  std::uint64_t fields[8] = {};
  const std::size_t count = std::min<std::size_t>(words.size() - 1, 8);
  for (std::size_t i = 0; i < count; ++i) {
    const auto value = unsigned_of(words[i + 1]);
    if (!value) return std::nullopt;
    fields[i] = *value;
  }
  CpuTimes times;
  for (std::uint64_t f : fields) times.total += f;
  // For "cpu 100 0 50 800 50" the total is 1000 and idle is 800 + 50 = 850, which leaves 150 as
  // busy time.
  times.idle = fields[3] + fields[4];
  return times;
}

// "key : value" of a /proc/cpuinfo line.
std::optional<std::pair<std::string_view, std::string_view>> cpuinfo_field(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Only the first colon separates, so a value may contain colons of its own. Trimming removes the
  // tabs that pad the key.
  return std::pair{trim(line.substr(0, colon)), trim(line.substr(colon + 1))};
}

}  // namespace

std::optional<CpuTimeCounters> cpu_times_from_stat(std::string_view stat) {
  CpuTimeCounters counters;
  bool has_total = false;
  for (std::string_view line : lines_of(stat)) {
    const auto words = words_of(line);
    if (words.empty()) continue;
    if (words[0] == "cpu") {
      const auto times = times_of(words);
      // One malformed line rejects the whole reading. per_core is filled by position, so leaving a
      // core out would shift those after it.
      if (!times) return std::nullopt;
      counters.total = *times;
      has_total = true;
    } else if (is_core_label(words[0])) {
      const auto times = times_of(words);
      if (!times) return std::nullopt;
      counters.per_core.push_back(*times);
    }
  }
  if (!has_total) return std::nullopt;
  return counters;
}

std::optional<SystemCounters> counters_from_stat(std::string_view stat) {
  std::optional<std::uint64_t> ctxt;
  std::optional<std::uint64_t> intr;
  for (std::string_view line : lines_of(stat)) {
    const auto words = words_of(line);
    if (words.size() < 2) continue;
    if (words[0] == "ctxt") ctxt = unsigned_of(words[1]);
    if (words[0] == "intr") intr = unsigned_of(words[1]);
  }
  if (!ctxt || !intr) return std::nullopt;
  return SystemCounters{*ctxt, *intr};
}

int logical_cores_from_stat(std::string_view stat) {
  int count = 0;
  for (std::string_view line : lines_of(stat)) {
    const auto words = words_of(line);
    if (!words.empty() && is_core_label(words[0])) ++count;
  }
  return count;
}

std::optional<MemoryStatus> memory_from_meminfo(std::string_view meminfo) {
  std::optional<std::uint64_t> total_kb;
  std::optional<std::uint64_t> available_kb;
  for (std::string_view line : lines_of(meminfo)) {
    const auto words = words_of(line);
    if (words.size() < 2) continue;
    if (words[0] == "MemTotal:") total_kb = unsigned_of(words[1]);
    if (words[0] == "MemAvailable:") available_kb = unsigned_of(words[1]);
  }
  // An available figure above the total would make the unsigned subtraction below wrap round to a
  // huge number, and a total of zero would divide by zero.
  if (!total_kb || !available_kb || *total_kb == 0 || *available_kb > *total_kb) return std::nullopt;
  MemoryStatus status;
  // The figures of meminfo are in units of 1024 bytes. With 8000 total and 2000 available, used is
  // 6000 * 1024 bytes and the load is 75 percent.
  status.total_bytes = *total_kb * 1024;
  status.used_bytes = (*total_kb - *available_kb) * 1024;
  status.load_pct = static_cast<double>(status.used_bytes) / static_cast<double>(status.total_bytes) * 100.0;
  return status;
}

std::vector<double> mhz_from_cpuinfo(std::string_view cpuinfo) {
  std::vector<double> mhz;
  for (std::string_view line : lines_of(cpuinfo)) {
    const auto field = cpuinfo_field(line);
    if (!field || field->first != "cpu MHz") continue;
    // strtod needs a terminated string, which a view into the file text is not, so the value is
    // copied. If end has not moved, no number was read and the line is left out.
    const std::string value(field->second);
    char* end = nullptr;
    const double figure = std::strtod(value.c_str(), &end);
    if (end != value.c_str() && figure >= 0) mhz.push_back(figure);
  }
  return mhz;
}

std::optional<int> physical_cores_from_cpuinfo(std::string_view cpuinfo) {
  // The set merges hardware threads: two processors with physical id 0 and core id 3 count as one
  // core. The package belongs to the pair because core ids repeat from one package to the next.
  std::set<std::pair<std::string, std::string>> cores;
  std::string package;
  for (std::string_view line : lines_of(cpuinfo)) {
    if (trim(line).empty()) {
      package.clear();  // a blank line ends one processor's block
      continue;
    }
    const auto field = cpuinfo_field(line);
    if (!field) continue;
    if (field->first == "physical id") package = field->second;
    // Uses the package seen earlier in the same block, so "physical id" has to come before "core
    // id". Without a package line the pair holds an empty string.
    if (field->first == "core id") cores.emplace(package, field->second);
  }
  if (cores.empty()) return std::nullopt;
  return static_cast<int>(cores.size());
}

std::optional<NetworkCounters> network_from_net_dev(std::string_view net_dev) {
  // "  eth0: rx_bytes rx_packets ... (8 receive figures) tx_bytes ..."; big counters may touch
  // the colon, so the line is split there first.
  NetworkCounters counters;
  // Separates interfaces that have carried no traffic, a valid result of zero, from a text with no
  // usable line.
  bool any = false;
  for (std::string_view line : lines_of(net_dev)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const auto words = words_of(line.substr(colon + 1));
    // The sent bytes are the ninth figure, index 8, after the eight receive columns. The two
    // heading lines have no colon and were skipped above.
    if (words.size() < 9) continue;
    const auto received = unsigned_of(words[0]);
    const auto sent = unsigned_of(words[8]);
    if (!received || !sent) continue;
    counters.bytes_received += *received;
    counters.bytes_sent += *sent;
    any = true;
  }
  if (!any) return std::nullopt;
  return counters;
}

// The first btime line decides: if its figure is malformed the search ends there with no result.
std::optional<std::int64_t> boot_time_from_stat(std::string_view stat) {
  for (std::string_view line : lines_of(stat)) {
    const auto words = words_of(line);
    if (words.size() < 2 || words[0] != "btime") continue;
    const auto seconds = unsigned_of(words[1]);
    if (!seconds) return std::nullopt;
    return static_cast<std::int64_t>(*seconds);
  }
  return std::nullopt;
}

}  // namespace tavro::platform::metrics
