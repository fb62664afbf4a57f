#include "platform/linux/hardware_facts_linux.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "base/file_text.h"
#include "base/text.h"
#include "platform/linux/inventory_parse.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

std::string line_of(const fs::path& file) {
  auto text = read_file_text(file);
  return text ? std::string(trim(*text)) : std::string();
}

std::uint16_t hex_id(const std::string& text) { return static_cast<std::uint16_t>(std::strtoul(text.c_str(), nullptr, 16)); }

// The vendor and device names of the PCI ID list: "10de  NVIDIA Corporation" and, below it,
// "\t2504  GA106 [GeForce RTX 3060 Lite Hash Rate]". Read line by line; the list is large.
std::pair<std::string, std::string> pci_names(const fs::path& root, std::uint16_t vendor, std::uint16_t device) {
  char want_vendor[8], want_device[8];
  std::snprintf(want_vendor, sizeof want_vendor, "%04x", vendor);
  std::snprintf(want_device, sizeof want_device, "%04x", device);
  for (const char* list : {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids"}) {
    std::ifstream in(root / list);
    if (!in) continue;
    std::string line, vendor_name;
    bool in_vendor = false;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      if (line[0] != '\t') {
        if (in_vendor) break;  // the vendor's devices have ended
        if (line.rfind(want_vendor, 0) == 0 && line.size() > 6) {
          in_vendor = true;
          vendor_name = std::string(trim(line.substr(4)));
        }
        continue;
      }
      if (in_vendor && line.size() > 7 && line[1] != '\t' && line.compare(1, 4, want_device) == 0)
        return {vendor_name, std::string(trim(line.substr(5)))};
    }
    if (in_vendor) return {vendor_name, ""};
  }
  return {"", ""};
}

}  // namespace

HardwareFacts LinuxHardwareFacts::read_hardware_facts() const {
  HardwareFacts facts;
  if (auto cpuinfo = read_file_text(root_ / "proc/cpuinfo")) {
    const CpuDescription cpu = inventory::cpu_from_cpuinfo(*cpuinfo);
    facts.cpu_name = cpu.name;
    facts.cpu_cores = cpu.cores;
    facts.cpu_threads = cpu.threads;
  }
  std::error_code ec;
  std::vector<fs::path> cards;
  for (const auto& entry : fs::directory_iterator(root_ / "sys/class/drm", ec)) {
    const std::string name = entry.path().filename().string();
    // "card0" is an adapter; "card0-HDMI-A-1" is one of its outputs.
    if (name.starts_with("card") && name.find('-') == std::string::npos) cards.push_back(entry.path());
  }
  std::sort(cards.begin(), cards.end());
  for (const fs::path& card : cards) {
    const fs::path dev = card / "device";
    const std::string vendor = line_of(dev / "vendor");
    if (vendor.empty()) continue;
    GraphicsAdapter a;
    a.vendor_id = hex_id(vendor);
    a.device_id = hex_id(line_of(dev / "device"));
    std::error_code link_ec;
    const fs::path driver = fs::read_symlink(dev / "driver", link_ec);
    if (!link_ec) a.driver = driver.filename().string();
    if (const std::string vram = line_of(dev / "mem_info_vram_total"); !vram.empty()) a.video_memory_bytes = std::atoll(vram.c_str());
    auto [vendor_name, device_name] = pci_names(root_, a.vendor_id, a.device_id);
    a.vendor = vendor_name;
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", a.vendor_id, a.device_id);
    a.name = vendor_name.empty() ? ids : device_name.empty() ? vendor_name + " " + ids : vendor_name + " " + device_name;
    // Intel's adapters are on the processor's package; so are AMD's that report almost no memory of their own.
    a.integrated = a.vendor_id == 0x8086 || (a.vendor_id == 0x1002 && a.video_memory_bytes && *a.video_memory_bytes <= (std::int64_t{1} << 30));
    facts.adapters.push_back(std::move(a));
  }
  return facts;
}

}  // namespace tavro::platform
