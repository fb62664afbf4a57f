/*
 * Supplies processor, memory, battery and temperature readings by opening files below /proc and
 * /sys on each call. The texts from /proc go through the parsers of metrics_parse, while the files
 * of /sys that hold a single value are read with the small helpers here. Several readings have a
 * second source that is tried only when the first gives nothing. No earlier reading is kept, so
 * processor times and system counters come back as running totals, and a rate needs two readings.
 */
#include "platform/linux/metrics_source_linux.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "platform/linux/metrics_parse.h"

#include "base/file_text.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

// Files in /sys end with a newline; without the trim, comparisons such as the one with "Battery"
// would fail.
std::optional<std::string> read_word(const fs::path& path) {
  const auto text = read_file_text(path);
  if (!text) return std::nullopt;
  return std::string(trim(*text));
}

// A missing file and a text that is not wholly a number give the same empty result. The type is
// signed because a reading such as a temperature can be below zero.
std::optional<std::int64_t> read_integer(const fs::path& path) {
  const auto word = read_word(path);
  if (!word) return std::nullopt;
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(word->data(), word->data() + word->size(), value);
  if (ec != std::errc() || ptr != word->data() + word->size()) return std::nullopt;
  return value;
}

// Entries "{prefix}{N}" of a folder by N, so cpu10 comes after cpu9.
std::map<unsigned, fs::path> numbered_entries(const fs::path& dir, std::string_view prefix) {
  std::map<unsigned, fs::path> entries;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing; the loop stops and the
  // entries gathered so far are returned.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!starts_with(name, prefix) || name.size() == prefix.size()) continue;
    unsigned n = 0;
    const auto [ptr, err] = std::from_chars(name.data() + prefix.size(), name.data() + name.size(), n);
    // The digits have to reach the end of the name. That drops neighbours such as cpufreq and
    // cpuidle, which share the prefix "cpu".
    if (err != std::errc() || ptr != name.data() + name.size()) continue;
    entries.emplace(n, it->path());
  }
  return entries;
}

// A directory iterator promises no order, so sorting by path makes the choice of the first battery
// repeatable.
std::vector<fs::path> sorted_entries(const fs::path& dir) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// 2400000 kHz becomes 2400.0 MHz. A missing, zero or negative reading becomes 0.0, which therefore
// stands for unknown.
double khz_to_mhz(std::optional<std::int64_t> khz) { return khz && *khz > 0 ? static_cast<double>(*khz) / 1000.0 : 0.0; }

// A ratio of two readings of one supply, when both are there and the divisor is positive.
std::optional<double> ratio(const fs::path& dir, const char* top, const char* bottom) {
  const auto a = read_integer(dir / top);
  const auto b = read_integer(dir / bottom);
  if (!a || !b || *a < 0 || *b <= 0) return std::nullopt;
  return static_cast<double>(*a) / static_cast<double>(*b);
}

}  // namespace

LinuxMetricsSource::LinuxMetricsSource(fs::path root) : proc_(root / "proc"), sys_(root / "sys") {}

Result<CpuTimeCounters> LinuxMetricsSource::read_cpu_times() const {
  const auto text = read_file_text(proc_ / "stat");
  if (!text) return fail("cannot read " + (proc_ / "stat").string());
  auto times = metrics::cpu_times_from_stat(*text);
  if (!times) return fail("no processor times in " + (proc_ / "stat").string());
  return *times;
}

Result<MemoryStatus> LinuxMetricsSource::read_memory() const {
  const auto text = read_file_text(proc_ / "meminfo");
  if (!text) return fail("cannot read " + (proc_ / "meminfo").string());
  auto status = metrics::memory_from_meminfo(*text);
  if (!status) return fail("no MemTotal/MemAvailable in " + (proc_ / "meminfo").string());
  return *status;
}

std::optional<BatteryStatus> LinuxMetricsSource::read_battery() const {
  std::optional<fs::path> battery;
  std::optional<bool> mains_online;
  // One pass collects both the battery and the mains state. The first suitable battery in path
  // order is kept, but the loop goes on because a mains supply may sort after it.
  for (const fs::path& supply : sorted_entries(sys_ / "class/power_supply")) {
    const auto type = read_word(supply / "type");
    if (!type) continue;
    if (*type == "Mains") {
      // One connected adapter is enough: readings of 0 and 1 give true in either order. If no
      // online file is readable the optional stays empty, and the battery's own state is used
      // further down.
      if (const auto online = read_integer(supply / "online")) mains_online = mains_online.value_or(false) || *online == 1;
    } else if (*type == "Battery" && !battery) {
      // Mice and headsets report batteries of their own with scope "Device".
      if (read_word(supply / "scope") == "Device" || read_integer(supply / "present") == 0) continue;
      battery = supply;
    }
  }
  if (!battery) return std::nullopt;

  BatteryStatus status;
  // The kernel's own percentage comes first, then energy, then charge; 30 of 60 units gives 50
  // percent. The bounds keep the figure within 0 to 100, and without a source no battery is
  // reported at all.
  if (const auto capacity = read_integer(*battery / "capacity")) {
    status.percent = static_cast<double>(std::clamp<std::int64_t>(*capacity, 0, 100));
  } else if (const auto energy = ratio(*battery, "energy_now", "energy_full")) {
    status.percent = std::min(*energy * 100.0, 100.0);
  } else if (const auto charge = ratio(*battery, "charge_now", "charge_full")) {
    status.percent = std::min(*charge * 100.0, 100.0);
  } else {
    return std::nullopt;
  }

  const std::string state = read_word(*battery / "status").value_or("");
  // Without a mains supply to ask, the battery's own state tells whether power is connected.
  status.power_plugged = mains_online ? *mains_online : (state == "Charging" || state == "Full" || state == "Not charging");
  // Returning here keeps the estimate below to a battery without mains power.
  if (status.power_plugged) {
    status.time_unlimited = true;
    return status;
  }
  // Energy divided by power gives hours: 30000000 µWh at 10000000 µW is 3 hours, or 10800 seconds.
  // ratio refuses a divisor of zero, so an idle reading leaves seconds_left as it was.
  if (const auto hours = ratio(*battery, "energy_now", "power_now")) {
    status.seconds_left = *hours * 3600.0;
  } else if (const auto charge_hours = ratio(*battery, "charge_now", "current_now")) {
    status.seconds_left = *charge_hours * 3600.0;
  }
  return status;
}

Result<std::vector<CpuFrequency>> LinuxMetricsSource::read_cpu_frequencies() const {
  std::vector<CpuFrequency> freqs;
  for (const auto& [n, cpu] : numbered_entries(sys_ / "devices/system/cpu", "cpu")) {
    const fs::path dir = cpu / "cpufreq";
    std::error_code ec;
    // Processors without a cpufreq folder are left out, so a position in the list is not
    // necessarily a processor number.
    if (!fs::is_directory(dir, ec)) continue;
    freqs.push_back({khz_to_mhz(read_integer(dir / "scaling_cur_freq")), khz_to_mhz(read_integer(dir / "cpuinfo_min_freq")),
                     khz_to_mhz(read_integer(dir / "cpuinfo_max_freq"))});
  }
  if (!freqs.empty()) return freqs;
  // Without cpufreq (virtual machines, some kernels) /proc/cpuinfo still names each current clock.
  const auto cpuinfo = read_file_text(proc_ / "cpuinfo");
  if (!cpuinfo) return fail("no processor frequencies");
  // /proc/cpuinfo gives no limits, hence the zeros for minimum and maximum. The list may still be
  // empty, which is returned as a success.
  for (double mhz : metrics::mhz_from_cpuinfo(*cpuinfo)) freqs.push_back({mhz, 0.0, 0.0});
  return freqs;
}

Result<CpuFrequency> LinuxMetricsSource::read_cpu_frequency() const {
  const auto freqs = read_cpu_frequencies();
  if (!freqs) return std::unexpected(freqs.error());
  // An empty list counts as success in read_cpu_frequencies, so it is caught here before the
  // division by its size.
  if (freqs->empty()) return fail("no processor frequency");
  CpuFrequency mean;
  for (const CpuFrequency& f : *freqs) {
    mean.current_mhz += f.current_mhz;
    mean.min_mhz += f.min_mhz;
    mean.max_mhz += f.max_mhz;
  }
  const double n = static_cast<double>(freqs->size());
  return CpuFrequency{mean.current_mhz / n, mean.min_mhz / n, mean.max_mhz / n};
}

std::optional<int> LinuxMetricsSource::logical_cores() const {
  const auto text = read_file_text(proc_ / "stat");
  if (!text) return std::nullopt;
  const int count = metrics::logical_cores_from_stat(*text);
  if (count <= 0) return std::nullopt;
  return count;
}

std::optional<int> LinuxMetricsSource::physical_cores() const {
  // Pairs of package and core id, so threads of one core collapse into one entry, while core 0 of
  // package 0 and core 0 of package 1 remain two.
  std::set<std::pair<std::int64_t, std::int64_t>> cores;
  for (const auto& [n, cpu] : numbered_entries(sys_ / "devices/system/cpu", "cpu")) {
    const auto core = read_integer(cpu / "topology/core_id");
    const auto package = read_integer(cpu / "topology/physical_package_id");
    if (core && package) cores.emplace(*package, *core);
  }
  // /proc/cpuinfo is consulted only if no processor had both topology files.
  if (!cores.empty()) return static_cast<int>(cores.size());
  const auto cpuinfo = read_file_text(proc_ / "cpuinfo");
  if (!cpuinfo) return std::nullopt;
  return metrics::physical_cores_from_cpuinfo(*cpuinfo);
}

Result<SystemCounters> LinuxMetricsSource::read_system_counters() const {
  const auto text = read_file_text(proc_ / "stat");
  if (!text) return fail("cannot read " + (proc_ / "stat").string());
  const auto counters = metrics::counters_from_stat(*text);
  if (!counters) return fail("no ctxt/intr in " + (proc_ / "stat").string());
  return *counters;
}

std::optional<double> LinuxMetricsSource::read_temperature() const {
  // Zones are tried by number and the first readable one gives the result. The kernel reports
  // thousandths of a degree Celsius, so 45500 becomes 45.5.
  for (const auto& [n, zone] : numbered_entries(sys_ / "class/thermal", "thermal_zone")) {
    if (const auto milli = read_integer(zone / "temp")) return static_cast<double>(*milli) / 1000.0;
  }
  return std::nullopt;
}

}  // namespace tavro::platform
