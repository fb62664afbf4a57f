/*
 * Turns raw machine readings into the rounded keys of one flat metrics sample. The add_ functions
 * write straight into the sample they are given, while temperature_group returns a separate object
 * for its caller to merge. Each judges its own reading, and none relies on another having run.
 */
#include "monitor/sample_groups.h"

#include "base/rounding.h"
#include "storage/thresholds.h"

namespace tavro::monitor {

namespace {

constexpr double MB_D = static_cast<double>(storage::MB);
constexpr double GB_D = static_cast<double>(storage::GB);

}  // namespace

void add_cpu_ram_group(OrderedJson& sample, double cpu_pct, const Result<platform::MemoryStatus>& memory) {
  if (!memory) {
    sample["cpu_pct"] = 0;
    sample["ram_used_mb"] = 0;
    sample["ram_total_mb"] = 0;
    sample["ram_pct"] = 0;
    return;
  }
  sample["cpu_pct"] = round_whole(cpu_pct);
  sample["ram_used_mb"] = round_whole(static_cast<double>(memory->used_bytes) / MB_D);
  sample["ram_total_mb"] = round_whole(static_cast<double>(memory->total_bytes) / MB_D);
  sample["ram_pct"] = round_whole(memory->load_pct);
}

void add_disk_group(OrderedJson& sample, const Result<platform::DiskUsage>& disk) {
  // More free than total would wrap the unsigned subtraction below, and a zero total would divide
  // by zero.
  if (!disk || disk->total_bytes == 0 || disk->free_bytes > disk->total_bytes) {
    sample["disk_used_gb"] = 0;
    sample["disk_total_gb"] = 0;
    sample["disk_pct"] = 0;
    return;
  }
  const double total = static_cast<double>(disk->total_bytes);
  const double used = static_cast<double>(disk->total_bytes - disk->free_bytes);
  sample["disk_used_gb"] = round1(used / GB_D);
  sample["disk_total_gb"] = round1(total / GB_D);
  sample["disk_pct"] = round_whole(used / total * 100.0);
}

void add_battery_group(OrderedJson& sample, const std::optional<platform::BatteryStatus>& battery) {
  sample["has_battery"] = battery.has_value();
  if (!battery) return;
  const bool plugged = battery->power_plugged;
  std::int64_t remaining = 0;
  // Zero minutes also stands for plugged in, unknown or unlimited; 5400 s left on battery gives
  // 90.
  if (!plugged && battery->seconds_left && *battery->seconds_left >= 0 && !battery->time_unlimited) {
    remaining = round_whole(*battery->seconds_left / 60.0);
  }
  sample["battery_pct"] = round_whole(battery->percent);
  sample["battery_status"] = plugged ? "Charging" : "Discharging";
  sample["battery_charging"] = plugged;
  sample["battery_remaining_min"] = remaining;
}

OrderedJson temperature_group(std::optional<double> celsius) {
  OrderedJson group = OrderedJson::object();
  group["has_temp"] = false;
  if (!celsius) return group;
  const double value = round1(*celsius);
  // Tested after rounding, so 119.96 becomes 120.0 and is refused; the negated form also refuses
  // NaN, which fails both comparisons.
  if (!(value > 0.0 && value < 120.0)) return group;
  group["has_temp"] = true;
  group["cpu_temp_c"] = value;
  group["temp_source"] = "ACPI thermal zone";
  return group;
}

}  // namespace tavro::monitor
