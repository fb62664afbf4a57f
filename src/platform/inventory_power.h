#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavro::platform {

// One power profile ("power-saver", "balanced", "performance"), named as the system names it.
struct PowerProfile {
  std::string name;
  bool active = false;
};

// A battery's capacity as its firmware reports it, in mWh (charge figures are turned into energy
// with the design voltage).
struct BatteryCapacity {
  std::string name;  // "BAT0"
  std::string manufacturer, model, technology, status;
  std::int64_t design_mwh = 0;
  std::int64_t full_mwh = 0;
  std::int64_t now_mwh = 0;
  std::optional<int> cycle_count;
  std::optional<int> charge_pct;
};

class PowerSource {
 public:
  virtual ~PowerSource() = default;
  // In the system's order; fails when the machine offers no profiles.
  virtual Result<std::vector<PowerProfile>> list_profiles() const = 0;
  // The name must be one that list_profiles gave.
  virtual Result<void> set_profile(const std::string& name) = 0;
  // Every battery of the machine; empty on a desktop.
  virtual std::vector<BatteryCapacity> batteries() const = 0;
  // The snapshot tool installed on this machine ("Timeshift", "Snapper"), or "".
  virtual std::string snapshot_tool() const = 0;
};

}  // namespace tavro::platform
