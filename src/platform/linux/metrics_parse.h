#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/metrics_source.h"
#include "platform/process_stats.h"

// Readers of the /proc texts the monitor needs; they touch no file themselves.
namespace tavro::platform::metrics {

// The "cpu" and "cpuN" lines of /proc/stat. Busy time leaves out idle and iowait; guest time is
// already inside user and nice, so it is not added again.
std::optional<CpuTimeCounters> cpu_times_from_stat(std::string_view stat);
// The "ctxt" and "intr" (its first figure, the total) lines of /proc/stat.
std::optional<SystemCounters> counters_from_stat(std::string_view stat);
// Number of "cpuN" lines of /proc/stat.
int logical_cores_from_stat(std::string_view stat);
// MemTotal and MemAvailable; used = total - available.
std::optional<MemoryStatus> memory_from_meminfo(std::string_view meminfo);
// Every "cpu MHz" figure of /proc/cpuinfo, in processor order.
std::vector<double> mhz_from_cpuinfo(std::string_view cpuinfo);
// Distinct ("physical id", "core id") pairs of /proc/cpuinfo; absent when it names no core ids.
std::optional<int> physical_cores_from_cpuinfo(std::string_view cpuinfo);
// Bytes received and sent summed over every interface of /proc/net/dev, loopback included.
std::optional<NetworkCounters> network_from_net_dev(std::string_view net_dev);
// The "btime" line of /proc/stat: seconds since the epoch.
std::optional<std::int64_t> boot_time_from_stat(std::string_view stat);

}  // namespace tavro::platform::metrics
