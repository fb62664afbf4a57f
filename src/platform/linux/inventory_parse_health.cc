/*
 * Turns systemd's boot reports and smartctl's JSON into durations and drive verdicts. A boot
 * record is timed from its phase fields first; failing that, its message goes to
 * boot_ms_from_systemd_analyze, which isolates the total and hands it to timespan_ms. JSON is
 * parsed without exceptions, so malformed text becomes a skipped record, an empty list or an
 * error, depending on the reader. The functions share no state, and time stamps are formatted by a
 * callback that the caller supplies.
 */
#include "platform/linux/inventory_parse.h"

#include <cctype>
#include <cmath>

#include "base/json.h"
#include "base/text.h"

namespace tavro::platform::inventory {

// Adds up number and unit pairs in milliseconds: "1min 2.345s" is 60000 + 2345 = 62345. The unit
// must follow its number directly. A part without a number or with an unknown unit rejects the
// whole text, so a partial sum is never returned; blank text gives nothing as well.
std::optional<std::int64_t> timespan_ms(std::string_view text) {
  // Units systemd prints, longest names first so "ms" is not read as "m" + "s".
  static constexpr std::pair<std::string_view, double> UNITS[] = {
      {"min", 60'000.0}, {"ms", 1.0}, {"us", 0.001}, {"µs", 0.001}, {"h", 3'600'000.0}, {"s", 1000.0}, {"d", 86'400'000.0}};
  double total = 0;
  bool any = false;
  size_t i = 0;
  text = trim(text);
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t j = i;
    while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
    if (j == i) return std::nullopt;
    double value = 0;
    try {
      value = std::stod(std::string(text.substr(i, j - i)));
    } catch (...) {
      // A run of dots passes the scan above but is no number, and std::stod throws on it, as it
      // does on a value out of range.
      return std::nullopt;
    }
    bool matched = false;
    for (const auto& [unit, factor] : UNITS) {
      if (text.substr(j).starts_with(unit)) {
        total += value * factor;
        j += unit.size();
        matched = any = true;
        break;
      }
    }
    if (!matched) return std::nullopt;
    i = j;
  }
  if (!any) return std::nullopt;
  // Rounding absorbs the small errors of the floating-point sum, where a plain cast would cut
  // 2344.9999 to 2344.
  return static_cast<std::int64_t>(std::llround(total));
}

std::optional<std::int64_t> boot_ms_from_systemd_analyze(std::string_view output) {
  const size_t start = output.find("Startup finished in");
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view line = output.substr(start);
  // Only the line with the phrase counts, as systemd-analyze can print further lines with times of
  // their own.
  line = line.substr(0, line.find('\n'));
  // The total follows the last "= "; the phases before it are joined with "+". "Startup finished
  // in 3s (kernel) + 9.3s (userspace) = 12.3s." gives 12300, once the closing full stop is removed
  // so that timespan_ms does not reject it.
  const size_t eq = line.rfind("= ");
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view total = trim(line.substr(eq + 2));
  if (total.ends_with(".")) total.remove_suffix(1);
  return timespan_ms(total);
}

std::vector<BootDuration> boots_from_journal_json(std::string_view lines,
                                                  const std::function<std::string(std::int64_t)>& format_usec) {
  std::vector<BootDuration> boots;
  for (const std::string& line : split(lines, "\n")) {
    if (trim(line).empty()) continue;
    Json rec = Json::parse(line, nullptr, false);
    // One damaged line costs only its own record; the others keep their order.
    if (rec.is_discarded() || !rec.is_object()) continue;
    auto field = [&](const char* key) -> std::string {
      return rec.contains(key) && rec[key].is_string() ? rec[key].get<std::string>() : "";
    };
    // The sum of the phases the manager recorded; the message's own total where they are missing.
    std::int64_t usec = 0;
    // The journal writes these numbers as JSON strings. An absent phase reads as "", which atoll
    // turns into 0, so it adds nothing to the sum.
    for (const char* key : {"FIRMWARE_USEC", "LOADER_USEC", "KERNEL_USEC", "INITRD_USEC", "USERSPACE_USEC"})
      usec += std::atoll(field(key).c_str());
    std::int64_t ms = usec / 1000;
    // A sum below 1000 microseconds also comes out as 0 and takes this path. If the message has no
    // total either, the boot is still listed, with a duration of 0.
    if (ms == 0) ms = boot_ms_from_systemd_analyze(field("MESSAGE")).value_or(0);
    const std::string when = field("__REALTIME_TIMESTAMP");
    if (when.empty()) continue;
    boots.push_back({format_usec(std::atoll(when.c_str())), ms});
  }
  return boots;
}

std::vector<std::string> devices_from_smartctl_scan(std::string_view json_text) {
  std::vector<std::string> devices;
  Json doc = Json::parse(json_text, nullptr, false);
  // Unusable output gives the same empty list as a scan that found no drive, so callers cannot
  // tell the two apart.
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("devices") || !doc["devices"].is_array()) return devices;
  for (const Json& d : doc["devices"])
    if (d.is_object() && d.contains("name") && d["name"].is_string()) devices.push_back(d["name"].get<std::string>());
  return devices;
}

// A drive without a verdict is an error, not a healthy drive. The error carries smartctl's first
// message where there is one, else the general text.
Result<DriveHealth> health_from_smartctl(std::string_view json_text) {
  Json doc = Json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("smartctl printed no JSON.");
  if (!doc.contains("smart_status") || !doc["smart_status"].is_object() ||
      !doc["smart_status"].contains("passed")) {
    std::string why = "smartctl gave no health verdict.";
    if (doc.contains("smartctl") && doc["smartctl"].contains("messages") && doc["smartctl"]["messages"].is_array() &&
        !doc["smartctl"]["messages"].empty())
      why = doc["smartctl"]["messages"][0].value("string", why);
    return fail(why);
  }
  DriveHealth health;
  health.source = "smartctl";
  const std::string name = doc.contains("device") ? doc["device"].value("name", "") : "";
  const std::string protocol = doc.contains("device") ? doc["device"].value("protocol", "") : "";
  const std::string model = doc.value("model_name", "");
  health.instance = model.empty() ? name : name + " (" + model + ")";
  // The protocol is asked before the rotation rate; otherwise a rate of 0 marks an SSD and any
  // other number an HDD. With neither, the media keeps its default.
  if (protocol == "NVMe") health.media = "NVMe";
  else if (doc.contains("rotation_rate") && doc["rotation_rate"].is_number())
    health.media = doc["rotation_rate"].get<int>() == 0 ? "SSD" : "HDD";
  // A "passed" that is present but not a boolean counts as a failure.
  const bool passed = doc["smart_status"]["passed"].is_boolean() && doc["smart_status"]["passed"].get<bool>();
  int warning = 0;
  if (doc.contains("nvme_smart_health_information_log") && doc["nvme_smart_health_information_log"].is_object())
    warning = doc["nvme_smart_health_information_log"].value("critical_warning", 0);
  health.predict_failure = !passed;
  // A failed verdict outranks the NVMe warning and sets the reason to 1. A drive that passed with
  // a critical_warning of 4 gets reason 4, "Warning" and "Degraded", while predict_failure stays
  // false.
  health.reason = !passed ? 1 : warning;
  health.health = !passed ? "Unhealthy" : warning != 0 ? "Warning" : "Healthy";
  health.status = !passed ? "Predictive Failure" : warning != 0 ? "Degraded" : "OK";
  return health;
}

}  // namespace tavro::platform::inventory
