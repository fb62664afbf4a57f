/*
 * Turns hardware descriptions into plain records: cpuinfo text into a CPU summary, os-release text
 * into single values, the raw DMI table into memory modules and lsblk's JSON into disks. The
 * parsers open nothing themselves and share no state; each takes a view of its input and returns
 * copies, so the buffer may go away afterwards. Only the disk parser can report a failure.
 */
#include "platform/linux/inventory_parse.h"

#include <set>
#include <utility>

#include "base/json.h"
#include "base/text.h"

namespace tavro::platform::inventory {

namespace {

// "key\t: value" of a cpuinfo line.
std::pair<std::string, std::string> cpuinfo_pair(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))};
}

// Text with no leading number, or one too large for an int, gives 0, which cpu_from_cpuinfo takes
// as not yet known.
int to_int(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

CpuDescription cpu_from_cpuinfo(std::string_view cpuinfo) {
  CpuDescription cpu;
  // Threads of one core repeat its ids, so the set counts cores: pairs (0,0), (0,1), (0,0), (0,1)
  // are four threads on two cores. The physical id is in the pair because core ids repeat between
  // packages.
  std::set<std::pair<std::string, std::string>> cores;
  std::set<std::string> packages;
  int cores_per_package = 0;
  std::string physical, core;
  auto end_block = [&] {
    if (!core.empty()) cores.insert({physical, core});
    physical.clear();
    core.clear();
  };
  for (const std::string& raw : split(cpuinfo, "\n")) {
    if (trim(raw).empty()) {
      end_block();
      continue;
    }
    auto [key, value] = cpuinfo_pair(raw);
    if (key == "processor") ++cpu.threads;
    else if (key == "model name" && cpu.name.empty()) cpu.name = value;
    else if ((key == "Hardware" || key == "Processor") && cpu.name.empty()) cpu.name = value;
    else if (key == "physical id") physical = value, packages.insert(value);
    else if (key == "core id") core = value;
    else if (key == "cpu cores" && cores_per_package == 0) cores_per_package = to_int(value);
  }
  // The last block may end without a blank line.
  end_block();
  // Without core ids, cores per package is multiplied by the packages seen, at least one: 4 cores
  // in 2 packages give 8.
  if (!cores.empty()) cpu.cores = static_cast<int>(cores.size());
  else if (cores_per_package > 0) cpu.cores = cores_per_package * static_cast<int>(std::max<size_t>(1, packages.size()));
  return cpu;
}

std::string os_release_value(std::string_view os_release, std::string_view key) {
  for (const std::string& raw : split(os_release, "\n")) {
    std::string_view line = trim(raw);
    // The '=' must follow the key directly, so VERSION does not match VERSION_ID=12. The size test
    // keeps that index in range.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string_view value = trim(line.substr(key.size() + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return "";
}

std::vector<MemoryModule> modules_from_dmi_table(std::string_view table) {
  std::vector<MemoryModule> modules;
  size_t at = 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(table[i]); };
  while (at + 4 <= table.size()) {
    const unsigned type = byte(at);
    const size_t length = byte(at + 1);
    // A length below the 4-byte header, or one past the end, stops the walk with the modules found
    // so far.
    if (length < 4 || at + length > table.size()) break;
    // The highest offset read below is 0x16, hence at least 0x17 bytes.
    if (type == 17 && length >= 0x17) {
      const unsigned size = byte(at + 0x0C) | (byte(at + 0x0D) << 8);
      if (size != 0 && size != 0xFFFF) {
        MemoryModule module;
        module.smbios_type = byte(at + 0x12);
        module.speed_mhz = byte(at + 0x15) | (byte(at + 0x16) << 8);
        modules.push_back(module);
      }
    }
    if (type == 127) break;
    // The formatted part is followed by its strings, ended by two zero bytes.
    size_t next = at + length;
    while (next + 1 < table.size() && !(table[next] == '\0' && table[next + 1] == '\0')) ++next;
    // Without the two zero bytes, next stops at the table's end and this lands beyond it, which
    // ends the loop.
    at = next + 2;
  }
  return modules;
}

Result<std::vector<DiskDrive>> disks_from_lsblk(std::string_view json_text) {
  Json doc = Json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("blockdevices") || !doc["blockdevices"].is_array())
    return fail("lsblk printed no device list.");
  std::vector<DiskDrive> disks;
  for (const Json& dev : doc["blockdevices"]) {
    if (!dev.is_object() || dev.value("type", "") != "disk") continue;
    const std::string name = dev.value("name", "");
    if (name.starts_with("zram") || name.starts_with("loop") || name.starts_with("ram")) continue;
    DiskDrive disk;
    disk.device = name;
    if (dev.contains("model") && dev["model"].is_string()) disk.model = std::string(trim(dev["model"].get<std::string>()));
    // Indexing a const object needs the key to exist, so contains is asked first; a missing key
    // becomes a null value that matches no branch below.
    const Json& size = dev.contains("size") ? dev["size"] : Json();
    if (size.is_number_integer()) disk.size_bytes = size.get<std::int64_t>();
    else if (size.is_string()) disk.size_bytes = std::atoll(size.get<std::string>().c_str());
    const Json& rota = dev.contains("rota") ? dev["rota"] : Json();
    const std::string tran = dev.contains("tran") && dev["tran"].is_string() ? dev["tran"].get<std::string>() : "";
    if (tran == "nvme") disk.media = "SSD";
    else if (rota.is_boolean()) disk.media = rota.get<bool>() ? "HDD" : "SSD";
    else if (rota.is_string()) disk.media = rota.get<std::string>() == "1" ? "HDD" : "SSD";
    disks.push_back(std::move(disk));
  }
  return disks;
}

}  // namespace tavro::platform::inventory
