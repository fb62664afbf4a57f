#pragma once

#include <string>

#include "base/json.h"
#include "monitor/alert_limits.h"

namespace tavro::monitor {

// Alert records (type, severity, en, ja) for one sample, in rule order: cpu, ram, disk,
// battery, temp. Every limit counts as reached when the value equals it. A missing figure counts
// as 0, a missing battery_pct as 100. `drive` names the system drive in the disk texts ("C:" on
// Windows, "/" on Linux).
OrderedJson check_alerts(const OrderedJson& sample, const Limits& limits, const std::string& drive);

}  // namespace tavro::monitor
