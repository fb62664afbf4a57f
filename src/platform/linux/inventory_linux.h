#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/inventory.h"
#include "platform/process_runner.h"

namespace tavro::platform {

// The inventory read from the files of a Linux system below `root` ("/" on a running machine, a
// captured tree in tests) and from its console tools, each run with its own time limit.
class LinuxInventory final : public InventorySource {
 public:
  LinuxInventory(std::filesystem::path root, std::filesystem::path home, ProcessRunner& runner, const Clock& clock);

  Result<HardwareInventory> read_hardware() const override;
  Result<std::vector<ScheduledTask>> scheduled_tasks() const override;
  Result<std::vector<InstalledPackage>> installed_since(std::chrono::system_clock::time_point cutoff) const override;
  Result<UpdateState> update_state() const override;
  Result<std::vector<BootDuration>> boot_times() const override;
  Result<std::vector<DriveHealth>> drive_health() const override;

 private:
  std::optional<std::string> read(const std::filesystem::path& relative) const;
  std::string read_line(const std::filesystem::path& relative) const;  // trimmed, "" when absent
  // Standard output of a tool that ran and ended with one of the accepted exit codes.
  Result<std::string> tool(const std::vector<std::string>& args, std::chrono::milliseconds limit,
                           int accepted_exit_mask = 0) const;
  // Fails with the reason when the service manager is not systemd.
  Result<void> require_systemd() const;
  std::vector<DiskDrive> disks_from_sysfs() const;
  std::vector<CardDisplay> displays_from_drm() const;
  // Flatpak applications and snaps deployed at or after `since` ("YYYY-MM-DD HH:MM:SS"), each
  // with the stamp of its deployment.
  void add_flatpaks(const std::string& since, std::vector<std::pair<std::string, InstalledPackage>>& out) const;
  void add_snaps(const std::string& since, std::vector<std::pair<std::string, InstalledPackage>>& out) const;
  // The local time stamp of an entry's last change (links followed); "" when it cannot be read.
  std::string change_stamp(const std::filesystem::path& path) const;
  std::vector<DriveHealth> health_from_sysfs() const;
  std::vector<std::string> unowned(const std::vector<std::string>& paths) const;

  std::filesystem::path root_;
  std::filesystem::path home_;
  ProcessRunner& runner_;
  const Clock& clock_;
};

}  // namespace tavro::platform
