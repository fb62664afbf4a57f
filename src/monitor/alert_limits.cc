/*
 * Holds the alert limits behind a mutex and converts loosely typed JSON into them.
 * AlertLimits::set passes each known key through to_whole_number before storing it, and get hands
 * out a copy for use without the lock.
 */
#include "monitor/alert_limits.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/text.h"
#include "storage/thresholds.h"

namespace tavro::monitor {

Limits default_limits() {
  const auto defaults = storage::monitor_defaults();
  return Limits{defaults.at("cpu_pct"), defaults.at("ram_pct"), defaults.at("disk_pct"), defaults.at("battery_pct")};
}

OrderedJson limits_json(const Limits& limits) {
  OrderedJson out = OrderedJson::object();
  out["cpu_pct"] = limits.cpu_pct;
  out["ram_pct"] = limits.ram_pct;
  out["disk_pct"] = limits.disk_pct;
  out["battery_pct"] = limits.battery_pct;
  return out;
}

Result<std::int64_t> to_whole_number(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) {
    // A value above the signed maximum, such as 9223372036854775808, would wrap to a negative
    // number in the conversion below.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      return fail("number too large: " + value.dump());
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    // Cut first, then checked, because casting a NaN or out-of-range double is undefined. 89.9
    // gives 89, and -2^63 itself is accepted.
    const double cut = std::trunc(value.get<double>());
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(cut) || cut >= 9223372036854775808.0 || cut < -9223372036854775808.0) {
      return fail("number out of range: " + value.dump());
    }
    return static_cast<std::int64_t>(cut);
  }
  if (value.is_string()) {
    std::string_view text = trim(value.get_ref<const std::string&>());
    // from_chars takes a minus sign but no plus, so "+85" is stripped to "85".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t number = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The parse must use up the whole text: "85%" and "85.5" stop early and fail, and a number too
    // big for 64 bits sets ec.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
      return fail("not a whole number: " + value.dump());
    }
    return number;
  }
  return fail("not a whole number: " + value.dump());
}

Limits AlertLimits::get() const {
  std::lock_guard lock(mutex_);
  return limits_;
}

Result<void> AlertLimits::set(const Json& values) {
  if (!values.is_object()) return fail("thresholds must be an object");
  const std::pair<const char*, std::int64_t Limits::*> fields[] = {
      {"cpu_pct", &Limits::cpu_pct},
      {"ram_pct", &Limits::ram_pct},
      {"disk_pct", &Limits::disk_pct},
      {"battery_pct", &Limits::battery_pct},
  };
  // Held across the loop so that get cannot see some of one call's limits before the rest are
  // handled.
  std::lock_guard lock(mutex_);
  for (const auto& [key, field] : fields) {
    const auto it = values.find(key);
    if (it == values.end()) continue;
    const auto number = to_whole_number(*it);
    if (!number) return fail(std::string(key) + ": " + number.error().message);
    // With cpu_pct 80 and ram_pct "x", 80 is stored here before the next round fails with a
    // message starting "ram_pct: ".
    limits_.*field = *number;
  }
  return {};
}

}  // namespace tavro::monitor
