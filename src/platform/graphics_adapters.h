#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro::platform {

// One graphics adapter as the system names it ("NVIDIA Corporation GA106 [GeForce RTX 3060]").
struct GraphicsAdapter {
  std::string name;         // vendor and device as the PCI ID list names them; the IDs when unlisted
  std::string vendor;       // "NVIDIA Corporation"
  std::string driver;       // "nvidia", "amdgpu", "i915"; empty when none is bound
  std::uint16_t vendor_id = 0;
  std::uint16_t device_id = 0;
  std::optional<std::int64_t> video_memory_bytes;  // when the driver exposes it
  bool integrated = false;  // on the processor's package (no memory of its own), as far as known
};

// The machine's processor and graphics adapters, read once and kept by the caller.
struct HardwareFacts {
  std::string cpu_name;  // "AMD Ryzen 7 5800X 8-Core Processor"; empty when unknown
  int cpu_cores = 0;     // physical cores; 0 when unknown
  int cpu_threads = 0;   // logical processors; 0 when unknown
  std::vector<GraphicsAdapter> adapters;
};

class HardwareFactsSource {
 public:
  virtual ~HardwareFactsSource() = default;
  virtual HardwareFacts read_hardware_facts() const = 0;
};

}  // namespace tavro::platform
