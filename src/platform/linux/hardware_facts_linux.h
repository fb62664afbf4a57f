#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics_adapters.h"

namespace tavro::platform {

// The PCI ID list's names for one adapter; empty when the list or the entry is missing.
struct PciNames {
  std::string vendor;  // "NVIDIA Corporation"
  std::string device;  // "GA106 [GeForce RTX 3060 Lite Hash Rate]"
};
PciNames lookup_pci_ids(const std::filesystem::path& list, std::uint16_t vendor_id, std::uint16_t device_id);

// "model name" of the first processor, the physical cores (distinct physical id and core id
// pairs, else "cpu cores") and the logical processors of /proc/cpuinfo text.
void parse_cpuinfo(const std::string& text, HardwareFacts& facts);

// Whether an adapter sits on the processor's package, from its vendor and its listed name.
bool integrated_adapter(std::uint16_t vendor_id, const std::string& device_name);

// /proc/cpuinfo and /sys/class/drm/card*/device below a root folder ("/" on a real machine, a
// fixture tree in tests), adapters named through the first PCI ID list that exists.
class LinuxHardwareFacts final : public HardwareFactsSource {
 public:
  explicit LinuxHardwareFacts(std::filesystem::path root = "/", std::vector<std::filesystem::path> pci_id_lists = {
                                                                    "usr/share/hwdata/pci.ids", "usr/share/misc/pci.ids"});
  HardwareFacts read_hardware_facts() const override;

 private:
  std::optional<std::filesystem::path> pci_id_list() const;
  std::filesystem::path root_;
  std::vector<std::filesystem::path> lists_;
};

}  // namespace tavro::platform
