/*
 * Lays out a small copy of the system's proc, sys and pci.ids files below a temporary root and
 * checks the hardware facts read from it. GraphicsTree builds the machine, LinuxHardwareFacts
 * takes its root, and the adapter IDs found there are turned into names with the list. The lookup
 * in that list and the decision whether an adapter is integrated are also tested on their own,
 * with entries that are easy to confuse.
 */
#include "platform/linux/hardware_facts_linux.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/temp_dir.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The indent carries the meaning: a vendor has none, its devices have one tab, and subsystem lines
// have two. The C line at the end opens a section of device classes, whose entries also have one
// tab and must not be taken for devices of the last vendor.
constexpr const char* PCI_IDS =
    "# a few lines in the list's own layout\n"
    "8086  Intel Corporation\n"
    "\t9a49  TigerLake-LP GT2 [Iris Xe Graphics]\n"
    "\t\t1028 0a21  a subsystem line, never a device\n"
    "10de  NVIDIA Corporation\n"
    "\t2504  GA106 [GeForce RTX 3060 Lite Hash Rate]\n"
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
    "\t1638  Cezanne [Radeon Vega Series / Radeon Vega Mobile Series]\n"
    "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
    "C 03  Display controller\n"
    "\t00  VGA compatible controller\n";

// A laptop with Intel graphics, an NVIDIA card whose device is not listed under its vendor, an
// AMD card with its memory, a connector entry and a render node that are no cards.
struct GraphicsTree {
  // Must stay above root, because members are initialized in the order they are declared and root
  // takes its value from dir.
  fakes::TempDir dir;
  fs::path root = dir.path();
  GraphicsTree() {
    // Three logical processors with the (physical id, core id) pairs (0,0), (0,0) and (0,1), hence
    // 3 threads on 2 cores. The "cpu cores : 4" line disagrees on purpose, so a reader that trusts
    // it fails the test. The third processor has no model name.
    write_file(root / "proc/cpuinfo",
          "processor\t: 0\nmodel name\t: 11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz\nphysical id\t: 0\n"
          "core id\t\t: 0\ncpu cores\t: 4\n\nprocessor\t: 1\nmodel name\t: 11th Gen Intel(R) Core(TM) i5-1135G7 @ "
          "2.40GHz\nphysical id\t: 0\ncore id\t\t: 0\n\nprocessor\t: 2\nphysical id\t: 0\ncore id\t\t: 1\n");
    card("card0", "0x8086", "0x9a49", "i915");
    card("card1", "0x10de", "0x2489", "nvidia");
    card("card2", "0x1002", "0x73bf", "amdgpu");
    write_file(root / "sys/class/drm/card2/device/mem_info_vram_total", "17163091968\n");
    // Neither of these two holds a vendor or device file, and their names are not card plus a
    // number. The tests expect three adapters, so both must be passed over.
    fs::create_directories(root / "sys/class/drm/card0-eDP-1");
    fs::create_directories(root / "sys/class/drm/renderD128/device");
    write_file(root / "usr/share/hwdata/pci.ids", PCI_IDS);
  }
  // Writes the IDs as sysfs does, in hex with 0x and a line end. The driver is a link to a folder,
  // and its name is the last part of the link's target.
  void card(const std::string& name, const std::string& vendor, const std::string& device, const std::string& driver) {
    const fs::path dev = root / "sys/class/drm" / name / "device";
    write_file(dev / "vendor", vendor + "\n");
    write_file(dev / "device", device + "\n");
    fs::create_directories(root / "drivers" / driver);
    // The link needs dev to exist, which the two write_file calls above have seen to.
    fs::create_directory_symlink(root / "drivers" / driver, dev / "driver");
  }
};

TEST(LinuxHardwareFacts, ReadsProcessorAndNamedAdaptersBelowTheRoot) {
  GraphicsTree t;
  const HardwareFacts facts = LinuxHardwareFacts(t.root).read_hardware_facts();
  EXPECT_EQ(facts.cpu_name, "11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz");
  EXPECT_EQ(facts.cpu_threads, 3);
  EXPECT_EQ(facts.cpu_cores, 2) << "distinct physical and core id pairs";
  ASSERT_EQ(facts.adapters.size(), 3u);

  EXPECT_EQ(facts.adapters[0].name, "Intel Corporation TigerLake-LP GT2 [Iris Xe Graphics]");
  EXPECT_EQ(facts.adapters[0].vendor, "Intel Corporation");
  EXPECT_EQ(facts.adapters[0].driver, "i915");
  EXPECT_TRUE(facts.adapters[0].integrated);
  // Only card2 has a memory file. For the others the size stays unset rather than 0.
  EXPECT_FALSE(facts.adapters[0].video_memory_bytes);

  // The vendor is in the list, but the name still falls back to both IDs as four hex digits each.
  EXPECT_EQ(facts.adapters[1].name, "10de:2489") << "a device the list does not name keeps its IDs";
  EXPECT_EQ(facts.adapters[1].vendor_id, 0x10de);
  EXPECT_EQ(facts.adapters[1].device_id, 0x2489);
  EXPECT_FALSE(facts.adapters[1].integrated);

  EXPECT_EQ(facts.adapters[2].name, "Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]");
  // The size does not fit in 32 bits, so a narrower type anywhere on the way would change it.
  EXPECT_EQ(facts.adapters[2].video_memory_bytes, 17163091968);
  EXPECT_FALSE(facts.adapters[2].integrated);
}

TEST(LinuxHardwareFacts, MissingListsAndFoldersGiveEmptyFacts) {
  GraphicsTree t;
  fs::remove(t.root / "usr/share/hwdata/pci.ids");
  const HardwareFacts facts = LinuxHardwareFacts(t.root).read_hardware_facts();
  ASSERT_EQ(facts.adapters.size(), 3u);
  EXPECT_EQ(facts.adapters[0].name, "8086:9a49");
  EXPECT_EQ(facts.adapters[0].vendor, "");
  // Whether the adapter is integrated must not depend on the list: with no name to go by, the
  // Intel vendor ID decides.
  EXPECT_TRUE(facts.adapters[0].integrated) << "Intel graphics other than Arc sit on the processor";

  fakes::TempDir empty;
  const HardwareFacts nothing = LinuxHardwareFacts(empty.path()).read_hardware_facts();
  EXPECT_EQ(nothing.cpu_name, "");
  EXPECT_EQ(nothing.cpu_cores, 0);
  EXPECT_TRUE(nothing.adapters.empty());
}

TEST(LinuxHardwareFacts, IdListLookupAndIntegratedNames) {
  GraphicsTree t;
  const fs::path list = t.root / "usr/share/hwdata/pci.ids";
  EXPECT_EQ(lookup_pci_ids(list, 0x1002, 0x1638).device, "Cezanne [Radeon Vega Series / Radeon Vega Mobile Series]");
  // 1028 appears in the list only at the start of the two-tab line below 8086, so a search that
  // ignores the depth of the indent would find it.
  EXPECT_EQ(lookup_pci_ids(list, 0x8086, 0x1028).device, "") << "subsystem lines are not devices";
  // 9a49 is listed, but under 8086. The search has to end where the next vendor begins.
  EXPECT_EQ(lookup_pci_ids(list, 0x10de, 0x9a49).device, "") << "a device of another vendor";
  EXPECT_EQ(lookup_pci_ids(list, 0x1234, 0x0000).vendor, "");

  // The AMD names show why one word is not enough: "Radeon Vega Series" is integrated while
  // "Radeon RX Vega 56/64" below is a card of its own, and Phoenix1 has no product name in
  // brackets. For Intel, only the Arc name makes the difference here.
  const std::pair<std::uint16_t, const char*> integrated[] = {
      {0x1002, "Cezanne [Radeon Vega Series / Radeon Vega Mobile Series]"},
      {0x1002, "Rembrandt [Radeon 680M]"},
      {0x1002, "Phoenix1"},
      {0x8086, "Alder Lake-P GT2 [Iris Xe Graphics]"},
  };
  for (const auto& [vendor, name] : integrated) EXPECT_TRUE(integrated_adapter(vendor, name)) << name;
  const std::pair<std::uint16_t, const char*> discrete[] = {
      {0x1002, "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]"},
      {0x1002, "Vega 10 XL/XT [Radeon RX Vega 56/64]"},
      {0x8086, "DG2 [Arc A770]"},
      {0x10de, "GA106 [GeForce RTX 3060 Lite Hash Rate]"},
  };
  for (const auto& [vendor, name] : discrete) EXPECT_FALSE(integrated_adapter(vendor, name)) << name;
}

}  // namespace
}  // namespace tavro::platform
