#pragma once

#include <filesystem>

#include "platform/inventory_power.h"
#include "platform/process_runner.h"

namespace tavro::platform {

// Power profiles of power-profiles-daemon (asked over the system bus with busctl), else the
// firmware's platform profile; batteries from /sys/class/power_supply. Files are read below
// `root` so tests read a captured tree.
class LinuxPower final : public PowerSource {
 public:
  LinuxPower(std::filesystem::path root, ProcessRunner& runner) : root_(std::move(root)), runner_(runner) {}

  Result<std::vector<PowerProfile>> list_profiles() const override;
  Result<void> set_profile(const std::string& name) override;
  std::vector<BatteryCapacity> batteries() const override;
  std::string snapshot_tool() const override;

 private:
  Result<std::vector<PowerProfile>> daemon_profiles() const;
  std::filesystem::path root_;
  ProcessRunner& runner_;
};

// `busctl --json=short get-property … Profiles` and `… ActiveProfile` outputs.
Result<std::vector<PowerProfile>> profiles_from_busctl(std::string_view profiles_json, std::string_view active_json);

}  // namespace tavro::platform
