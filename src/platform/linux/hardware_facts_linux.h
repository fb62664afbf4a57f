#pragma once

#include <filesystem>

#include "platform/graphics_adapters.h"

namespace tavro::platform {

// The processor from /proc/cpuinfo and the graphics adapters from /sys/class/drm, named through
// the PCI ID list of hwdata/pciutils; files are read below `root`.
class LinuxHardwareFacts final : public HardwareFactsSource {
 public:
  explicit LinuxHardwareFacts(std::filesystem::path root = "/") : root_(std::move(root)) {}
  HardwareFacts read_hardware_facts() const override;

 private:
  std::filesystem::path root_;
};

}  // namespace tavro::platform
