#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.h"
#include "platform/clock.h"
#include "platform/graphics_adapters.h"
#include "platform/inventory.h"

namespace tavro::diagnostics {

// "{d}d {h}h" from 24 hours on, else "{h}h {m}m"; "" for a boot time in the future.
std::string uptime_text(std::chrono::system_clock::time_point boot, std::chrono::system_clock::time_point now);
// SMBIOS memory type code → label; no module or an unknown code counts as "DDR4".
std::string memory_type_label(int smbios_type);

// The inventory queries of the System Info page, in the result shapes the page reads. Failures
// become `ok` false (or `error`) with the message; nothing throws.
class InventoryQueries {
 public:
  // `hardware` may be null while the machine's adapters cannot be read: `gpus` is then empty.
  InventoryQueries(const platform::InventorySource& source, const platform::HardwareFactsSource* hardware,
                   const platform::Clock& clock)
      : source_(source), hardware_(hardware), clock_(clock) {}

  // Computed once per run; a failure is not kept, so the next call tries again.
  Json get_hardware_info();
  Json get_scheduled_tasks() const;
  Json get_installed_software(const Json& days) const;
  Json get_windows_update_status() const;
  Json get_boot_times() const;
  Json get_smart_info() const;

 private:
  Json build_hardware(const platform::HardwareInventory& hw) const;

  const platform::InventorySource& source_;
  const platform::HardwareFactsSource* hardware_;
  const platform::Clock& clock_;
  std::mutex cache_mutex_;
  std::shared_ptr<const Json> cached_;
  // Held while the hardware is read: a caller arriving meanwhile waits for that record instead of
  // reading the hardware a second time.
  std::mutex read_mutex_;
};

}  // namespace tavro::diagnostics
