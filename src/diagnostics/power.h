#pragma once

#include <filesystem>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "platform/clock.h"
#include "platform/inventory_power.h"

namespace tavro::diagnostics {

// The power tools of the page: power profiles (the `guid` keys carry the profile names, which
// the page hands back unchanged), battery wear and report, and restore points, which this system
// does not have.
class PowerTools {
 public:
  PowerTools(platform::PowerSource& source, const platform::Clock& clock, std::filesystem::path battery_dir)
      : source_(source), clock_(clock), battery_dir_(std::move(battery_dir)) {}

  Json get_power_plans() const;
  Json set_power_plan(const Json& guid);
  Json get_battery_capacity() const;
  Json generate_battery_report() const;
  // A battery report of ours by its file name: a plain "battery-report-….html" name of a regular
  // file directly inside the battery folder. The name is checked before the folder is looked
  // at, and a link is refused rather than followed.
  Result<std::filesystem::path> battery_report_file(const Json& name) const;
  Json create_restore_point(const Json& description) const;
  Json list_restore_points() const;

 private:
  platform::PowerSource& source_;
  const platform::Clock& clock_;
  std::filesystem::path battery_dir_;
};

// "power-saver" → "Power saver".
std::string profile_display_name(const std::string& name);
// (1 − full / design) × 100 to one decimal; 0 when the design capacity is not above 0.
double wear_pct(std::int64_t design, std::int64_t full);
// The battery report as one HTML page, in the style of the scan report.
std::string battery_report_html(const std::vector<platform::BatteryCapacity>& batteries, const std::string& generated_at);

}  // namespace tavro::diagnostics
