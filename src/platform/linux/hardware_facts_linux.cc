/*
 * Builds one set of hardware facts from text files below a root folder: the processor from
 * proc/cpuinfo, the graphics adapters from the card entries in sys/class/drm. Each adapter's
 * vendor and device ids are read as hex, looked up in the first PCI ID list that exists, and the
 * listed device name then decides whether the adapter counts as integrated. Helpers report a
 * missing or malformed file as empty or nullopt, so one bad entry costs a field or an adapter, not
 * the whole reading. No state outlives a call except the root and the list paths, which are set at
 * construction.
 */
#include "platform/linux/hardware_facts_linux.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>
#include <system_error>

#include "base/text.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

// Reads to the end of the stream instead of asking for the size first, because files in /proc
// report a size of zero. A file that cannot be opened gives the same empty string as an empty one.
std::string read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Accepts "0x10de" as well as "10de". The whole trimmed text must be hex and fit 16 bits, so "10de
// foo", an empty file and "12345" all give nullopt.
std::optional<std::uint16_t> read_hex_id(const fs::path& path) {
  std::string text(trim(read_small_file(path)));
  if (text.starts_with("0x") || text.starts_with("0X")) text.erase(0, 2);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Zero, negative and overflowing numbers count as unknown, just like a missing file, so a returned
// value is at least 1.
std::optional<std::int64_t> read_bytes(const fs::path& path) {
  const std::string text(trim(read_small_file(path)));
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

// Compares the first four characters with the id's hex digits, highest digit first, in either
// case. For 0x10de the shifts 12, 8, 4 and 0 give 1, 0, d and e. What follows the four digits is
// left to the caller to check.
bool hex4(std::string_view s, std::uint16_t id) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  if (s.size() < 4) return false;
  for (int i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != DIGITS[(id >> (12 - 4 * i)) & 0xF]) return false;
  return true;
}

// "card0", "card1" but not the connectors "card0-DP-1".
bool is_card_entry(const std::string& name) {
  // The size test refuses a bare "card", for which all_of would be true over an empty range.
  return name.size() > 4 && name.starts_with("card") &&
         std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Needs a name that passed is_card_entry, since it skips four characters without looking. The
// number makes card2 sort before card10, which text order would not.
int card_number(const std::string& name) { return std::atoi(name.c_str() + 4); }

// The list separates id and name by two spaces: "10de  NVIDIA Corporation" gives "NVIDIA
// Corporation". A line without that gap gives an empty name.
std::string_view after_two_spaces(std::string_view line) {
  const auto at = line.find("  ");
  return at == std::string_view::npos ? std::string_view() : trim(line.substr(at + 2));
}

}  // namespace

// Scans the list once, line by line. Unindented lines are vendors, lines with one tab are devices
// of the vendor above, and lines with two tabs are subsystems. If the vendor is found but the
// device is not, the vendor name is still returned.
PciNames lookup_pci_ids(const fs::path& list, std::uint16_t vendor_id, std::uint16_t device_id) {
  PciNames names;
  std::ifstream in(list);
  std::string line;
  bool in_vendor = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t') {
      if (in_vendor) break;  // the next vendor: the device is not listed
      // Device classes ("C 03  Display controller") close the vendor part of the list.
      if (line.starts_with("C ")) break;
      // The space after the digits makes sure that the id ends there, so a longer word starting
      // with the same four characters does not match.
      if (hex4(line, vendor_id) && line.size() > 4 && line[4] == ' ') {
        names.vendor = std::string(after_two_spaces(line));
        in_vendor = true;
      }
      continue;
    }
    // The second character must not be a tab, or a subsystem line could be taken for a device. The
    // id starts after the single tab, hence substr(1).
    if (in_vendor && line.size() > 5 && line[1] != '\t' && hex4(std::string_view(line).substr(1), device_id)) {
      names.device = std::string(after_two_spaces(std::string_view(line).substr(1)));
      break;
    }
  }
  return names;
}

// Works through the "key : value" lines in order and relies on "physical id" coming before "core
// id" within a processor's block, as each core is paired with the last package number seen. Two
// packages can both have a core 0, so the core id alone would count too few.
void parse_cpuinfo(const std::string& text, HardwareFacts& facts) {
  std::istringstream in(text);
  std::string line;
  std::set<std::pair<std::string, std::string>> cores;
  std::string physical_id;
  int listed_cores = 0;
  int processors = 0;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key(trim(std::string_view(line).substr(0, colon)));
    const std::string value(trim(std::string_view(line).substr(colon + 1)));
    if (key == "processor") ++processors;
    else if (key == "model name" && facts.cpu_name.empty()) facts.cpu_name = value;
    else if (key == "physical id") physical_id = value;
    else if (key == "core id") cores.insert({physical_id, value});
    else if (key == "cpu cores" && listed_cores == 0) listed_cores = std::atoi(value.c_str());
  }
  facts.cpu_threads = processors;
  // Threads of one core repeat the same pair and collapse in the set: 8 processor blocks with 4
  // distinct pairs give 4 cores and 8 threads. Without any "core id" lines the first nonzero "cpu
  // cores" value is used, or 0 if there is none.
  facts.cpu_cores = !cores.empty() ? static_cast<int>(cores.size()) : listed_cores;
}

bool integrated_adapter(std::uint16_t vendor_id, const std::string& device_name) {
  const std::string low = ascii_lower(device_name);
  // Intel adapters are integrated unless the name says otherwise, so an empty name gives true
  // here. For AMD below it is the reverse: without a matching name the answer is false.
  if (vendor_id == 0x8086) return low.find("arc") == std::string::npos && low.find("dg2") == std::string::npos;
  if (vendor_id != 0x1002) return false;
  // AMD's processors with graphics, by the code names and marketing names the ID list gives them.
  static constexpr std::array<std::string_view, 24> APU_WORDS = {
      "raven", "picasso", "renoir", "cezanne", "lucienne", "barcelo", "rembrandt", "mendocino",
      "phoenix", "hawk point", "strix", "van gogh", "vega series", "vega mobile", "radeon graphics", "kabini",
      "mullins", "carrizo", "stoney", "beema", "kaveri", "wani", "trinity", "richland"};
  if (std::any_of(APU_WORDS.begin(), APU_WORDS.end(), [&](std::string_view w) { return low.find(w) != std::string::npos; }))
    return true;
  // "Radeon 680M", "Radeon 780M": the mobile graphics of the recent processors.
  for (auto at = low.find("radeon "); at != std::string::npos; at = low.find("radeon ", at + 1)) {
    const std::string_view rest = std::string_view(low).substr(at + 7);
    // Exactly three digits, then "m", then the end or a character that is no letter or digit.
    // "radeon 780m" leaves "780m" and matches, while "radeon rx 6800m" fails at the "r".
    if (rest.size() >= 4 && std::isdigit(static_cast<unsigned char>(rest[0])) &&
        std::isdigit(static_cast<unsigned char>(rest[1])) && std::isdigit(static_cast<unsigned char>(rest[2])) &&
        rest[3] == 'm' && (rest.size() == 4 || !std::isalnum(static_cast<unsigned char>(rest[4]))))
      return true;
  }
  return false;
}

LinuxHardwareFacts::LinuxHardwareFacts(fs::path root, std::vector<fs::path> pci_id_lists)
    : root_(std::move(root)), lists_(std::move(pci_id_lists)) {}

// The list paths must be relative: joining an absolute path to root_ would replace the root and
// leave the fixture tree.
std::optional<fs::path> LinuxHardwareFacts::pci_id_list() const {
  std::error_code ec;
  for (const fs::path& list : lists_)
    if (fs::is_regular_file(root_ / list, ec)) return root_ / list;
  return std::nullopt;
}

HardwareFacts LinuxHardwareFacts::read_hardware_facts() const {
  HardwareFacts facts;
  parse_cpuinfo(read_small_file(root_ / "proc/cpuinfo"), facts);

  std::vector<std::pair<int, fs::path>> cards;
  std::error_code ec;
  for (fs::directory_iterator it(root_ / "sys/class/drm", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (is_card_entry(name)) cards.emplace_back(card_number(name), it->path() / "device");
  }
  // Directory order is unspecified, so the sort gives adapters a stable order by card number.
  std::sort(cards.begin(), cards.end());

  const auto list = pci_id_list();
  std::set<fs::path> seen;
  for (const auto& [number, device] : cards) {
    // Several card entries can lead to the same device folder. Resolving the links lets the set
    // recognise it, and the lowest card number is kept. If resolving fails, the unresolved path
    // serves as the key.
    const fs::path real = fs::weakly_canonical(device, ec);
    if (!seen.insert(ec ? device : real).second) continue;
    const auto vendor_id = read_hex_id(device / "vendor");
    const auto device_id = read_hex_id(device / "device");
    // A device without both PCI ids cannot be looked up or named, so it is left out.
    if (!vendor_id || !device_id) continue;
    GraphicsAdapter adapter;
    adapter.vendor_id = *vendor_id;
    adapter.device_id = *device_id;
    // The driver entry is a link to the driver's folder, whose last component is the driver's
    // name. Without the link the field stays as it was.
    const fs::path driver = fs::read_symlink(device / "driver", ec);
    if (!ec) adapter.driver = driver.filename().string();
    // amdgpu names its memory; other drivers keep it to themselves.
    adapter.video_memory_bytes = read_bytes(device / "mem_info_vram_total");
    const PciNames names = list ? lookup_pci_ids(*list, *vendor_id, *device_id) : PciNames{};
    adapter.vendor = names.vendor;
    if (!names.device.empty()) {
      adapter.name = names.vendor.empty() ? names.device : names.vendor + " " + names.device;
    } else {
      // Without a listed name the ids stand in, such as "10de:2504". That is nine characters and
      // the terminator, well within the buffer.
      char ids[16];
      std::snprintf(ids, sizeof ids, "%04x:%04x", *vendor_id, *device_id);
      adapter.name = ids;
    }
    // Judged by the listed device name and not by adapter.name, which may hold the vendor's name
    // or the bare ids.
    adapter.integrated = integrated_adapter(*vendor_id, names.device);
    facts.adapters.push_back(std::move(adapter));
  }
  return facts;
}

}  // namespace tavro::platform
