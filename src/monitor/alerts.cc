/*
 * Compares one sample of readings with the limits and returns an array of alert records, each with
 * English and Japanese text. The checks are independent and run in a fixed order, so one sample
 * can yield several records. No state is kept between calls: a reading that stays past its limit
 * is reported every time.
 */
#include "monitor/alerts.h"

#include <cstdio>
#include <string>

#include "base/rounding.h"
#include "storage/thresholds.h"

namespace tavro::monitor {

namespace {

// The caller picks the fallback for an absent or non-numeric reading: 0 where high values alert,
// 100 for the battery, where low ones do.
double number_of(const OrderedJson& sample, const char* key, double missing) {
  const auto it = sample.find(key);
  if (it == sample.end() || !it->is_number()) return missing;
  return it->get<double>();
}

// Only a JSON true counts; a missing key, 1 or "true" gives false.
bool flag_of(const OrderedJson& sample, const char* key) {
  const auto it = sample.find(key);
  return it != sample.end() && it->is_boolean() && it->get<bool>();
}

std::string whole(double value) { return std::to_string(round_whole(value)); }

std::string one_decimal(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

OrderedJson alert(const char* type, const char* severity, std::string en, std::string ja) {
  OrderedJson record = OrderedJson::object();
  record["type"] = type;
  record["severity"] = severity;
  record["en"] = std::move(en);
  record["ja"] = std::move(ja);
  return record;
}

}  // namespace

OrderedJson check_alerts(const OrderedJson& sample, const Limits& limits, const std::string& drive) {
  OrderedJson alerts = OrderedJson::array();
  const double cpu = number_of(sample, "cpu_pct", 0);
  // The unrounded reading is compared, and rounding touches only the text: with a limit of 90,
  // 89.6 raises nothing.
  if (cpu >= static_cast<double>(limits.cpu_pct)) {
    alerts.push_back(alert("cpu", "warning", "CPU usage is " + whole(cpu) + "%", "CPU使用率が" + whole(cpu) + "%です"));
  }
  const double ram = number_of(sample, "ram_pct", 0);
  if (ram >= static_cast<double>(limits.ram_pct)) {
    alerts.push_back(alert("ram", "warning", "RAM usage is " + whole(ram) + "%", "メモリ使用率が" + whole(ram) + "%です"));
  }
  const double disk = number_of(sample, "disk_pct", 0);
  if (disk >= static_cast<double>(limits.disk_pct)) {
    alerts.push_back(
        alert("disk", "warning", "Disk " + drive + " is " + whole(disk) + "% full", "ディスク" + drive + "の使用率が" + whole(disk) + "%です"));
  }
  const double battery = number_of(sample, "battery_pct", 100);
  // Without has_battery no alert is made, whatever the percentage says, and a charging battery is
  // left out too.
  if (flag_of(sample, "has_battery") && !flag_of(sample, "battery_charging") &&
      battery <= static_cast<double>(limits.battery_pct)) {
    alerts.push_back(alert("battery", "error", "Battery at " + whole(battery) + "% — plug in soon",
                           "バッテリー" + whole(battery) + "% — すぐに充電してください"));
  }
  const double temp = number_of(sample, "cpu_temp_c", 0);
  // Temperature uses fixed thresholds from storage, not the adjustable limits. A reading that
  // reaches both gives one record, with severity "error".
  if (flag_of(sample, "has_temp") && temp >= storage::CPU_TEMP_WARN) {
    const char* severity = temp >= storage::CPU_TEMP_CRIT ? "error" : "warning";
    alerts.push_back(alert("temp", severity, "ACPI zone temperature is " + one_decimal(temp) + "°C",
                           "ACPIゾーン温度が" + one_decimal(temp) + "°Cです"));
  }
  return alerts;
}

}  // namespace tavro::monitor
