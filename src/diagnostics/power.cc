/*
 * Turns what the platform's power source reports into JSON replies and keeps the battery report
 * files. Profile names go out raw under `guid` and come back through set_power_plan, which checks
 * them before passing them on. generate_battery_report writes a stamped file into battery_dir_,
 * and battery_report_file later resolves such a name to a path, so the prefix and suffix in both
 * must stay the same. No reading is kept between calls.
 */
#include "diagnostics/power.h"

#include <fstream>
#include <system_error>

#include "base/local_time.h"
#include "base/rounding.h"
#include "base/text.h"

namespace tavro::diagnostics {

namespace fs = std::filesystem;

std::string profile_display_name(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '-' || c == '_') c = ' ';
  // Plain ASCII arithmetic, independent of the locale: a digit or a non-ASCII first byte stays as
  // it is.
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// With design 50000 and full 42000 the result is 16.0. The division is done in double, because
// whole-number division would turn 42000 / 50000 into 0 and report 100.
double wear_pct(std::int64_t design, std::int64_t full) {
  if (design <= 0) return 0.0;
  return round1((1.0 - double(full) / double(design)) * 100.0);
}

Json PowerTools::get_power_plans() const {
  auto profiles = source_.list_profiles();
  if (!profiles) return {{"ok", false}, {"plans", Json::array()}, {"active", nullptr}, {"error", profiles.error().message}};
  Json plans = Json::array();
  Json active = nullptr;
  for (const auto& p : *profiles) {
    plans.push_back({{"guid", p.name}, {"name", profile_display_name(p.name)}, {"active", p.active}});
    if (p.active) active = p.name;
  }
  return {{"ok", true}, {"plans", plans}, {"active", active}};
}

Json PowerTools::set_power_plan(const Json& guid) {
  // Profile names are short lower-case words with hyphens; anything else never reaches a tool.
  const std::string name = guid.is_string() ? guid.get<std::string>() : "";
  // One to 40 characters; a non-string argument has become "" above and fails here. "power-saver"
  // passes, while the display form "Power saver" fails on its capital and its space.
  bool valid = !name.empty() && name.size() <= 40;
  for (char c : name) valid = valid && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
  if (!valid) return {{"ok", false}, {"msg", "Invalid power profile name."}};
  if (auto set = source_.set_profile(name); !set) return {{"ok", false}, {"msg", set.error().message}};
  return {{"ok", true}, {"msg", "Power plan changed."}};
}

Json PowerTools::get_battery_capacity() const {
  for (const auto& b : source_.batteries()) {
    // A battery with neither figure is passed over, so the first one with usable data answers.
    // With a full charge but no design figure, wear_pct gives 0.
    if (b.design_mwh <= 0 && b.full_mwh <= 0) continue;
    Json out = {{"ok", true}, {"design_mwh", b.design_mwh}, {"full_mwh", b.full_mwh}, {"wear_pct", wear_pct(b.design_mwh, b.full_mwh)}};
    if (b.cycle_count) out["cycle_count"] = *b.cycle_count;
    return out;
  }
  return {{"ok", false}, {"msg", "No battery data (desktop or WMI unavailable)."}};
}

Json PowerTools::generate_battery_report() const {
  const auto batteries = source_.batteries();
  if (batteries.empty()) return {{"ok", false}, {"msg", "No battery was found on this machine."}};
  std::error_code ec;
  // The error code is not looked at here: without the folder the file cannot be opened, and the
  // check after the flush reports that.
  fs::create_directories(battery_dir_, ec);
  const LocalTime now = clock_.local_now();
  const fs::path path = battery_dir_ / ("battery-report-" + format_compact_stamp(now) + ".html");
  {
    std::ofstream out(path, std::ios::binary);
    out << battery_report_html(batteries, format_datetime(now));
    // Flushing before the check brings out write errors still hidden in the buffer; the enclosing
    // block then closes the file before success is returned.
    if (!out.flush()) return {{"ok", false}, {"msg", "The battery report could not be written: " + path.string()}};
  }
  return {{"ok", true}, {"path", path.string()}, {"msg", "Battery report saved."}};
}

Result<fs::path> PowerTools::battery_report_file(const Json& name_arg) const {
  const std::string name = name_arg.is_string() ? name_arg.get<std::string>() : "";
  // The explicit length 3 makes the NUL byte part of the searched set; taken as a plain C string
  // the literal would end before it.
  const bool plain = name.starts_with("battery-report-") && name.ends_with(".html") && name.size() <= 80 &&
                     name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos && name.find("..") == std::string::npos;
  if (!plain) return fail("Not a battery report name.");
  std::error_code ec;
  if (fs::symlink_status(battery_dir_, ec).type() != fs::file_type::directory) return fail("No battery report has been written yet.");
  const fs::path file = battery_dir_ / name;
  const fs::file_type type = fs::symlink_status(file, ec).type();
  if (type == fs::file_type::not_found) return fail("The battery report " + name + " is no longer in its folder.");
  if (type != fs::file_type::regular) return fail("The battery report " + name + " is not a regular file.");
  return file;
}

Json PowerTools::create_restore_point(const Json&) const {
  // There are no system restore points here. A snapshot tool, where installed, needs the
  // administrator, so it is named rather than run behind the user's back.
  std::string msg = "System restore points are not available on this system.";
  if (const std::string tool = source_.snapshot_tool(); !tool.empty())
    msg += " " + tool + " is installed: take a system snapshot with it instead.";
  return {{"ok", false}, {"msg", msg}};
}

Json PowerTools::list_restore_points() const { return {{"ok", true}, {"items", Json::array()}}; }

}  // namespace tavro::diagnostics
