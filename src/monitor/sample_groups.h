#pragma once

#include <optional>

#include "base/json.h"
#include "base/result.h"
#include "platform/metrics_source.h"
#include "platform/system_probe.h"

namespace tavro::monitor {

// The groups of one metrics sample, each appended in its fixed key order. A group whose reading
// failed still appears, in its fallback form, so a sample always has the same core keys.

// cpu_pct, ram_used_mb, ram_total_mb, ram_pct; all 0 when memory cannot be read.
void add_cpu_ram_group(OrderedJson& sample, double cpu_pct, const Result<platform::MemoryStatus>& memory);
// disk_used_gb, disk_total_gb, disk_pct; all 0 when the drive cannot be read.
void add_disk_group(OrderedJson& sample, const Result<platform::DiskUsage>& disk);
// has_battery and, with a battery, battery_pct, battery_status, battery_charging,
// battery_remaining_min.
void add_battery_group(OrderedJson& sample, const std::optional<platform::BatteryStatus>& battery);
// has_temp and, for a plausible reading (0 < t < 120 after rounding to 0.1), cpu_temp_c and
// temp_source.
OrderedJson temperature_group(std::optional<double> celsius);

}  // namespace tavro::monitor
