/*
 * Reads and switches power profiles, reads battery figures and detects an installed snapshot tool.
 * Profiles have two sources: the daemon is asked first through busctl, and the firmware's sysfs
 * files serve when it fails or lists nothing. set_profile makes the same choice again, so a change
 * goes to the source that list_profiles would use. Nothing is cached; each call runs the commands
 * or reads the files anew.
 */
#include "platform/linux/power_linux.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "base/file_text.h"
#include "base/json.h"
#include "base/text.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

// In the order busctl expects them: service name, object path, interface.
constexpr const char* PPD_BUS[] = {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"};

std::vector<std::string> busctl(std::initializer_list<std::string> tail) {
  std::vector<std::string> args{"busctl", "--system", "--json=short"};
  args.insert(args.end(), tail.begin(), tail.end());
  return args;
}

// A missing file and a blank one both give an empty string, so callers test only for emptiness.
// Trimming drops the newline that sysfs puts after a value.
std::string line_of(const fs::path& file) {
  auto text = read_file_text(file);
  return text ? std::string(trim(*text)) : std::string();
}

}  // namespace

// The list decides success; the active profile only sets the mark. With
// {"data":[{"Profile":{"data":"balanced"}}]} and {"data":"balanced"} the result is one entry,
// marked active. When the second text does not parse, the same entry comes back unmarked. List
// entries of another shape are skipped.
Result<std::vector<PowerProfile>> profiles_from_busctl(std::string_view profiles_json, std::string_view active_json) {
  Json profiles = Json::parse(profiles_json, nullptr, false);
  Json active = Json::parse(active_json, nullptr, false);
  if (profiles.is_discarded() || !profiles.is_object() || !profiles.contains("data") || !profiles["data"].is_array())
    return fail("power-profiles-daemon gave no profile list.");
  std::string current = !active.is_discarded() && active.is_object() ? active.value("data", "") : "";
  std::vector<PowerProfile> out;
  for (const Json& p : profiles["data"]) {
    if (!p.is_object() || !p.contains("Profile") || !p["Profile"].is_object()) continue;
    const std::string name = p["Profile"].value("data", "");
    if (!name.empty()) out.push_back({name, name == current});
  }
  return out;
}

Result<std::vector<PowerProfile>> LinuxPower::daemon_profiles() const {
  RunOptions options;
  // The limit applies to each busctl call separately, so the two reads here can take up to 20
  // seconds together.
  options.timeout = std::chrono::milliseconds(10'000);
  auto list = runner_.run(busctl({"get-property", PPD_BUS[0], PPD_BUS[1], PPD_BUS[2], "Profiles"}), options);
  if (!list || list->exit_code != 0) return fail("power-profiles-daemon is not running.");
  auto active = runner_.run(busctl({"get-property", PPD_BUS[0], PPD_BUS[1], PPD_BUS[2], "ActiveProfile"}), options);
  return profiles_from_busctl(list->out, active && active->exit_code == 0 ? active->out : "");
}

Result<std::vector<PowerProfile>> LinuxPower::list_profiles() const {
  if (auto daemon = daemon_profiles(); daemon && !daemon->empty()) return daemon;
  const std::string choices = line_of(root_ / "sys/firmware/acpi/platform_profile_choices");
  if (choices.empty())
    return fail("This machine offers no power profiles (neither power-profiles-daemon nor a firmware profile).");
  const std::string current = line_of(root_ / "sys/firmware/acpi/platform_profile");
  std::vector<PowerProfile> out;
  // "low-power balanced performance" becomes three entries; the one equal to the content of
  // platform_profile is marked active.
  for (const std::string& name : split(choices, " "))
    if (!name.empty()) out.push_back({name, name == current});
  return out;
}

Result<void> LinuxPower::set_profile(const std::string& name) {
  auto profiles = list_profiles();
  if (!profiles) return fail(profiles.error().message);
  // Only a listed name goes further, so free text from the caller reaches neither the bus nor the
  // firmware file.
  if (std::none_of(profiles->begin(), profiles->end(), [&](const PowerProfile& p) { return p.name == name; }))
    return fail("Unknown power profile: " + name);
  // list_profiles does not tell which source answered, so the daemon is asked again to pick where
  // to write.
  if (auto daemon = daemon_profiles(); daemon && !daemon->empty()) {
    RunOptions options;
    options.timeout = std::chrono::milliseconds(10'000);
    // "s" is the D-Bus type of the value that follows, a string.
    auto ran = runner_.run(busctl({"set-property", PPD_BUS[0], PPD_BUS[1], PPD_BUS[2], "ActiveProfile", "s", name}),
                           options);
    if (!ran) return fail(ran.error().message);
    if (ran->exit_code != 0) {
      std::string why(trim(ran->err + " " + ran->out));
      return fail(why.empty() ? "power-profiles-daemon refused the change." : why);
    }
    return {};
  }
  std::ofstream out(root_ / "sys/firmware/acpi/platform_profile");
  out << name << '\n';
  // The stream buffers the text, so a write the kernel refuses shows up only once it is flushed.
  // The test below also catches a file that could not be opened.
  out.flush();
  if (!out) return fail("Changing the firmware's power profile needs administrator rights.");
  return {};
}

std::vector<BatteryCapacity> LinuxPower::batteries() const {
  std::vector<BatteryCapacity> out;
  std::error_code ec;
  std::vector<fs::path> supplies;
  for (const auto& entry : fs::directory_iterator(root_ / "sys/class/power_supply", ec)) supplies.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the batteries in the same order from one call to
  // the next.
  std::sort(supplies.begin(), supplies.end());
  for (const fs::path& dir : supplies) {
    if (line_of(dir / "type") != "Battery") continue;
    // Mice and headsets report batteries of their own with scope "Device"; an empty bay reports
    // present 0. Neither is the machine's battery.
    if (line_of(dir / "scope") == "Device" || line_of(dir / "present") == "0") continue;
    // A missing or non-numeric file counts as 0.
    auto number = [&](const char* file) -> std::int64_t { return std::atoll(line_of(dir / file).c_str()); };
    BatteryCapacity b;
    b.name = dir.filename().string();
    b.manufacturer = line_of(dir / "manufacturer");
    b.model = line_of(dir / "model_name");
    b.technology = line_of(dir / "technology");
    b.status = line_of(dir / "status");
    // Drivers report either energy or charge, and this one file decides which set of files is read
    // for all three figures.
    if (fs::exists(dir / "energy_full_design", ec)) {
      // µWh
      b.design_mwh = number("energy_full_design") / 1000;
      b.full_mwh = number("energy_full") / 1000;
      b.now_mwh = number("energy_now") / 1000;
    } else {
      // µAh at the design voltage (µV): µAh × µV / 10⁹ = mWh
      std::int64_t uv = number("voltage_min_design");
      // The present voltage is a stand-by for drivers without a design voltage; it moves with the
      // charge, so the results then move too. With neither file the capacities are 0.
      if (uv == 0) uv = number("voltage_now");
      // Multiplying first keeps the precision: 4,000,000 µAh × 11,400,000 µV / 10⁹ = 45,600 mWh,
      // whereas dividing the charge first would give 0.
      b.design_mwh = number("charge_full_design") * uv / 1'000'000'000;
      b.full_mwh = number("charge_full") * uv / 1'000'000'000;
      b.now_mwh = number("charge_now") * uv / 1'000'000'000;
    }
    // Set only when the file has text, so an unreported cycle count is not taken for 0 cycles. The
    // charge below follows the same rule.
    if (const std::string cycles = line_of(dir / "cycle_count"); !cycles.empty()) b.cycle_count = std::atoi(cycles.c_str());
    if (const std::string cap = line_of(dir / "capacity"); !cap.empty()) b.charge_pct = std::atoi(cap.c_str());
    out.push_back(std::move(b));
  }
  return out;
}

std::string LinuxPower::snapshot_tool() const {
  std::error_code ec;
  // Timeshift wins when both are installed.
  if (fs::exists(root_ / "usr/bin/timeshift", ec)) return "Timeshift";
  if (fs::exists(root_ / "usr/bin/snapper", ec)) return "Snapper";
  return "";
}

}  // namespace tavro::platform
