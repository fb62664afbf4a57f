#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavro::platform {

// What the machine says about itself: processor, memory, drives, system and maker. A field the
// machine does not tell is empty (or 0); the reader never guesses.
struct CpuDescription {
  std::string name;
  int cores = 0;    // physical cores
  int threads = 0;  // logical processors
  int max_mhz = 0;  // highest clock the processor reports; 0 when unknown
};

struct MemoryModule {
  int speed_mhz = 0;
  int smbios_type = 0;  // SMBIOS memory type code (26 DDR4, 34 DDR5 ...); 0 when unknown
};

struct DiskDrive {
  std::string device;  // "sda", "nvme0n1"
  std::string model;
  std::int64_t size_bytes = 0;
  std::string media;  // "SSD", "HDD" or "" when the drive does not tell
};

struct OsDescription {
  std::string caption;  // "Debian GNU/Linux 12 (bookworm)"
  std::string version;  // "12"
  std::string build;    // the kernel release
  std::optional<std::chrono::system_clock::time_point> boot_time;
};

struct MachineDescription {
  std::string maker, model, domain, bios_maker;
};

// The preferred mode of the first connected output of a graphics card, as the kernel's DRM
// sysfs tells it without a display server. The card's PCI IDs tie it to its adapter.
struct CardDisplay {
  std::uint16_t vendor_id = 0;
  std::uint16_t device_id = 0;
  int width = 0;
  int height = 0;
};

struct HardwareInventory {
  CpuDescription cpu;
  std::int64_t total_memory_bytes = 0;
  std::vector<MemoryModule> modules;  // empty when the modules cannot be read without rights
  std::vector<DiskDrive> disks;
  OsDescription os;
  MachineDescription machine;
  std::vector<CardDisplay> displays;  // in card order; cards with no connected output are left out
};

// A timer of systemd or a line of a crontab that the distribution did not ship.
struct ScheduledTask {
  std::string name, path, state, execute, author;
};

struct InstalledPackage {
  std::string name;
  std::string date;  // YYYYMMDD of its installation
  std::string publisher, version;
  std::int64_t size_kb = 0;
  std::string source;  // "dpkg", "flatpak" or "snap"
};

struct UpdateState {
  std::string last_update = "Unknown";  // "YYYY-MM-DD HH:MM" of the last package run
  std::string last_title;
  int pending = -1;  // -1 when the pending upgrades cannot be counted
};

struct BootDuration {
  std::string date;  // "YYYY-MM-DD HH:MM"
  std::int64_t boot_ms = 0;
};

struct DriveHealth {
  std::string instance;  // "/dev/sda (Samsung SSD 860 EVO)"
  bool predict_failure = false;
  int reason = 0;
  std::string media;   // "SSD", "HDD", "NVMe" or ""
  std::string health;  // "Healthy", "Warning" or "Unhealthy"
  std::string status;  // "OK" or the state the drive reports
  std::string source;  // "smartctl" or "sysfs"
};

// The inventory of the machine. Every query may fail with a message meant for the user (a missing
// tool, no systemd); none throws.
class InventorySource {
 public:
  virtual ~InventorySource() = default;
  virtual Result<HardwareInventory> read_hardware() const = 0;
  virtual Result<std::vector<ScheduledTask>> scheduled_tasks() const = 0;
  // Packages (dpkg, Flatpak applications, snaps) installed at or after the cut-off, newest first.
  virtual Result<std::vector<InstalledPackage>> installed_since(std::chrono::system_clock::time_point cutoff) const = 0;
  virtual Result<UpdateState> update_state() const = 0;
  // Newest first.
  virtual Result<std::vector<BootDuration>> boot_times() const = 0;
  virtual Result<std::vector<DriveHealth>> drive_health() const = 0;
};

}  // namespace tavro::platform
