/*
 * In-memory fakes of the inventory and power interfaces, for testing query code without a machine.
 * A test fills the public fields, and the overrides hand them back as they are. The Result fields
 * start as empty successes; assigning an error to one makes that query fail. Some calls also leave
 * a trace: the number of hardware reads, the last cut-off and the profile names that were set.
 */
#pragma once

#include <atomic>
#include <functional>

#include "platform/inventory.h"
#include "platform/inventory_power.h"

namespace tavro::diagnostics::testing {

// A machine whose inventory the test writes; every query can be made to fail.
struct FakeInventory final : platform::InventorySource {
  Result<platform::HardwareInventory> hardware = platform::HardwareInventory{};
  Result<std::vector<platform::ScheduledTask>> tasks = std::vector<platform::ScheduledTask>{};
  Result<std::vector<platform::InstalledPackage>> packages = std::vector<platform::InstalledPackage>{};
  Result<platform::UpdateState> updates = platform::UpdateState{};
  Result<std::vector<platform::BootDuration>> boots = std::vector<platform::BootDuration>{};
  Result<std::vector<platform::DriveHealth>> drives = std::vector<platform::DriveHealth>{};
  mutable std::atomic<int> hardware_reads = 0;  // a preload may read on a thread of its own
  // Empty until installed_since is called, then the last cut-off it received. It is not atomic, so
  // a test should read it only when no other thread can be in that call.
  mutable std::optional<std::chrono::system_clock::time_point> cutoff;
  std::function<void(int)> while_reading;  // called with the read's number, from the reading thread

  Result<platform::HardwareInventory> read_hardware() const override {
    // Takes this read's own number, starting at 1, so that two threads reading at once still see
    // different ones.
    const int n = ++hardware_reads;
    // Runs before the result is copied, so a hook can hold a read open or change hardware for this
    // same read.
    if (while_reading) while_reading(n);
    return hardware;
  }
  Result<std::vector<platform::ScheduledTask>> scheduled_tasks() const override { return tasks; }
  Result<std::vector<platform::InstalledPackage>> installed_since(std::chrono::system_clock::time_point c) const override {
    // The cut-off is recorded but not applied; packages come back unfiltered.
    cutoff = c;
    return packages;
  }
  Result<platform::UpdateState> update_state() const override { return updates; }
  Result<std::vector<platform::BootDuration>> boot_times() const override { return boots; }
  Result<std::vector<platform::DriveHealth>> drive_health() const override { return drives; }
};

struct FakePower final : platform::PowerSource {
  Result<std::vector<platform::PowerProfile>> profiles = std::vector<platform::PowerProfile>{};
  std::vector<platform::BatteryCapacity> battery_list;
  std::string tool;
  std::vector<std::string> set_calls;

  Result<std::vector<platform::PowerProfile>> list_profiles() const override { return profiles; }
  Result<void> set_profile(const std::string& name) override {
    // Records the name and succeeds for any text. The active flags in profiles stay as the test
    // wrote them.
    set_calls.push_back(name);
    return {};
  }
  std::vector<platform::BatteryCapacity> batteries() const override { return battery_list; }
  std::string snapshot_tool() const override { return tool; }
};

}  // namespace tavro::diagnostics::testing
