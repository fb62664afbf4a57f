/*
 * Gathers the machine's inventory (hardware, displays, drive health, updates and boot times) from
 * files below a root folder and from the output of system tools. Files go through read and
 * read_line, programs through tool, and most of the parsing is left to the inventory and proc
 * functions. Where a tool is missing or its output is unusable, disks and drive health fall back
 * to sysfs, and boot times go from the journal to systemd-analyze. A method fails only when its
 * sources together give nothing to report; a single missing value stays empty or zero.
 */
#include "platform/linux/inventory_linux.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "base/file_text.h"
#include "base/local_time.h"
#include "base/text.h"
#include "platform/linux/inventory_parse.h"
#include "platform/linux/proc_parse.h"

namespace tavro::platform {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

LinuxInventory::LinuxInventory(fs::path root, fs::path home, ProcessRunner& runner, const Clock& clock)
    : root_(std::move(root)), home_(std::move(home)), runner_(runner), clock_(clock) {}

// relative_path() drops a leading slash. Without that, an absolute argument would replace root_ in
// the join and read outside it.
std::optional<std::string> LinuxInventory::read(const fs::path& relative) const {
  return read_file_text(root_ / relative.relative_path());
}

// A missing file and a blank one both give an empty string, so callers test for empty and cannot
// tell the two apart.
std::string LinuxInventory::read_line(const fs::path& relative) const {
  auto text = read(relative);
  return text ? std::string(trim(*text)) : std::string();
}

// Runs a program and returns its standard output, with failures turned into a sentence for the
// user. args must not be empty, because args[0] names the program in the messages.
Result<std::string> LinuxInventory::tool(const std::vector<std::string>& args, milliseconds limit,
                                         int accepted_exit_mask) const {
  RunOptions options;
  options.timeout = limit;
  RunResult ran = runner_.run(args, options);
  if (!ran) {
    if (ran.error().kind == RunFailure::kTimedOut) return fail(args[0] + " did not answer in time.");
    return fail(args[0] + " is not installed on this machine.");
  }
  // The mask lists exit code bits that do not count as failure. With 0xFC, exit code 4 passes
  // because 4 & ~0xFC is 0, while 2 fails, and so does 5, whose lowest bit is outside the mask.
  // Negative codes are refused before the mask is applied.
  if (ran->exit_code != 0 && (ran->exit_code < 0 || (ran->exit_code & ~accepted_exit_mask) != 0)) {
    std::string why(trim(ran->err));
    return fail(why.empty() ? args[0] + " failed (exit code " + std::to_string(ran->exit_code) + ")." : why);
  }
  return ran->out;
}

// Process 1 is the init process, so its name tells which service manager runs. An unreadable name
// gets its own message, as it does not prove that another manager is in use.
Result<void> LinuxInventory::require_systemd() const {
  const std::string init = read_line("proc/1/comm");
  if (init == "systemd") return {};
  if (init.empty()) return fail("The service manager of this machine cannot be read.");
  return fail("systemd is not the service manager of this machine (it runs " + init + ").");
}

Result<HardwareInventory> LinuxInventory::read_hardware() const {
  auto cpuinfo = read("proc/cpuinfo");
  auto meminfo = read("proc/meminfo");
  // Either file alone is enough to go on; the fields of the other keep their defaults.
  if (!cpuinfo && !meminfo) return fail("The hardware of this machine cannot be read (/proc is not available).");
  HardwareInventory hw;
  if (cpuinfo) hw.cpu = inventory::cpu_from_cpuinfo(*cpuinfo);
  // The kernel gives this in kHz, so 4800000 becomes 4800 MHz. It replaces any maximum taken from
  // cpuinfo, which stays when the file is absent.
  if (const std::string khz = read_line("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"); !khz.empty())
    hw.cpu.max_mhz = static_cast<int>(std::atoll(khz.c_str()) / 1000);
  if (meminfo) hw.total_memory_bytes = proc::mem_total_from_meminfo(*meminfo).value_or(0);
  if (auto table = read("sys/firmware/dmi/tables/DMI")) hw.modules = inventory::modules_from_dmi_table(*table);

  // Sizes are asked for in bytes (-b) and partitions are left out (-d).
  auto lsblk = tool({"lsblk", "-J", "-b", "-d", "-o", "NAME,MODEL,SIZE,ROTA,TYPE,TRAN"}, milliseconds(10'000));
  // A failed run and output that cannot be parsed end up in the same error state, so both lead to
  // the sysfs fallback.
  auto disks = lsblk ? inventory::disks_from_lsblk(*lsblk) : Result<std::vector<DiskDrive>>(fail(lsblk.error().message));
  hw.disks = disks ? std::move(*disks) : disks_from_sysfs();

  // The copy in /usr/lib is used when the one in /etc cannot be read, not when it merely lacks a
  // key.
  const std::string os_release = read("etc/os-release").value_or(read("usr/lib/os-release").value_or(""));
  hw.os.caption = inventory::os_release_value(os_release, "PRETTY_NAME");
  if (hw.os.caption.empty()) hw.os.caption = inventory::os_release_value(os_release, "NAME");
  hw.os.version = inventory::os_release_value(os_release, "VERSION_ID");
  hw.os.build = read_line("proc/sys/kernel/osrelease");
  if (auto stat = read("proc/stat")) {
    // The btime line holds the boot time in seconds since the epoch; the 6 skips "btime " with its
    // space.
    for (const std::string& line : split(*stat, "\n"))
      if (line.starts_with("btime "))
        hw.os.boot_time = std::chrono::system_clock::time_point(std::chrono::seconds(std::atoll(line.c_str() + 6)));
  }
  hw.machine.maker = read_line("sys/class/dmi/id/sys_vendor");
  hw.machine.model = read_line("sys/class/dmi/id/product_name");
  hw.machine.bios_maker = read_line("sys/class/dmi/id/bios_vendor");
  hw.machine.domain = read_line("proc/sys/kernel/domainname");
  // The kernel writes "(none)" when no domain is set, which must not show up as a name.
  if (hw.machine.domain == "(none)") hw.machine.domain.clear();
  hw.displays = displays_from_drm();
  return hw;
}

std::vector<CardDisplay> LinuxInventory::displays_from_drm() const {
  // Connectors are "card0-eDP-1", "card1-HDMI-A-1"; a card's first connected one (by name) that
  // has modes stands for it. Without a display server this is the preferred mode, which is what
  // the desktop uses unless the user chose another.
  std::vector<std::string> connectors;
  std::error_code ec;
  for (fs::directory_iterator it(root_ / "sys/class/drm", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("card") && name.find('-') != std::string::npos) connectors.push_back(name);
  }
  // Directory order is unspecified; sorting makes the choice of a card's first connector
  // repeatable.
  std::sort(connectors.begin(), connectors.end());
  // Gives 0 for an id that is missing, malformed or larger than 16 bits, so a display is still
  // reported when its card's ids are unknown.
  const auto hex_id = [this](const std::string& file) -> std::uint16_t {
    std::string text = read_line(file);
    if (text.starts_with("0x")) text.erase(0, 2);
    unsigned value = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return err == std::errc() && end == text.data() + text.size() && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
  };
  std::vector<CardDisplay> displays;
  std::vector<std::string> cards_done;
  for (const std::string& connector : connectors) {
    // The card is the part before the first dash: "card1-HDMI-A-1" gives "card1".
    const std::string card = connector.substr(0, connector.find('-'));
    if (std::find(cards_done.begin(), cards_done.end(), card) != cards_done.end()) continue;
    const std::string dir = "sys/class/drm/" + connector;
    const std::string enabled = read_line(dir + "/enabled");
    // A connector that is plugged in but switched off is passed over. When the enabled file is
    // missing, the status alone decides.
    if (read_line(dir + "/status") != "connected" || (!enabled.empty() && enabled != "enabled")) continue;
    const auto mode = inventory::preferred_mode(read(dir + "/modes").value_or(""));
    // The card is marked as done after this test, so a connector without modes leaves the chance
    // to the card's next one.
    if (!mode) continue;
    cards_done.push_back(card);
    displays.push_back({hex_id("sys/class/drm/" + card + "/device/vendor"),
                        hex_id("sys/class/drm/" + card + "/device/device"), mode->first, mode->second});
  }
  return displays;
}

// Serves read_hardware when lsblk gives nothing usable, and health_from_sysfs as its list of
// drives.
std::vector<DiskDrive> LinuxInventory::disks_from_sysfs() const {
  std::vector<DiskDrive> disks;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root_ / "sys/block", ec)) {
    const std::string name = entry.path().filename().string();
    // Loop devices, RAM disks and device-mapper volumes are not drives of their own; their storage
    // would be counted twice or is not a disk at all.
    if (name.starts_with("loop") || name.starts_with("ram") || name.starts_with("zram") || name.starts_with("dm-"))
      continue;
    DiskDrive disk;
    disk.device = name;
    disk.model = read_line("sys/block/" + name + "/device/model");
    // The size file counts units of 512 bytes whatever the drive's own block size: 1000215216
    // becomes 512110190592 bytes.
    disk.size_bytes = std::atoll(read_line("sys/block/" + name + "/size").c_str()) * 512;
    const std::string rota = read_line("sys/block/" + name + "/queue/rotational");
    disk.media = rota == "1" ? "HDD" : rota == "0" ? "SSD" : "";
    disks.push_back(std::move(disk));
  }
  return disks;
}

// Uses smartctl's verdicts for all scanned drives or for none: one failure discards the list, so
// the result does not mix them with sysfs states.
Result<std::vector<DriveHealth>> LinuxInventory::drive_health() const {
  auto scan = tool({"smartctl", "--scan", "--json"}, milliseconds(5'000));
  std::vector<DriveHealth> items;
  if (scan) {
    for (const std::string& device : inventory::devices_from_smartctl_scan(*scan)) {
      // smartctl sets bits of its exit code for what it found; the verdict is in the JSON.
      auto out = tool({"smartctl", "--json", "-H", "-i", device}, milliseconds(5'000), 0xFC);
      auto health = out ? inventory::health_from_smartctl(*out) : Result<DriveHealth>(fail(out.error().message));
      if (!health) {
        items.clear();  // not permitted for one drive means not for the others: use what sysfs shows
        break;
      }
      items.push_back(std::move(*health));
    }
  }
  // The list is also empty here when the scan failed or found no drives, and sysfs is tried then
  // too.
  if (!items.empty()) return items;
  items = health_from_sysfs();
  if (items.empty()) return fail("The drives' health is not available on this machine.");
  return items;
}

std::vector<DriveHealth> LinuxInventory::health_from_sysfs() const {
  std::vector<DriveHealth> items;
  for (const DiskDrive& disk : disks_from_sysfs()) {
    DriveHealth h;
    h.source = "sysfs";
    h.instance = "/dev/" + disk.device + (disk.model.empty() ? "" : " (" + disk.model + ")");
    // The rotational flag tells only HDD from SSD, so NVMe is recognised by the device name.
    h.media = disk.device.starts_with("nvme") ? "NVMe" : disk.media;
    // A SATA drive's device state is "running", an NVMe controller's "live"; anything else means
    // the kernel took it out of service.
    std::string state = read_line("sys/block/" + disk.device + "/device/state");
    // Without a state there is nothing to judge by, so the drive is left out instead of being
    // called healthy.
    if (state.empty()) continue;
    const bool ok = state == "running" || state == "live";
    h.health = ok ? "Healthy" : "Warning";
    h.status = ok ? "OK" : state;
    items.push_back(std::move(h));
  }
  return items;
}

// The last update comes from apt's log and the pending ones from a simulated upgrade. The two are
// independent, and either one is enough for a result.
Result<UpdateState> LinuxInventory::update_state() const {
  UpdateState state;
  auto history = read("var/log/apt/history.log");
  if (history) {
    if (auto run = inventory::last_run_from_apt_history(*history)) {
      state.last_update = run->start;
      state.last_title = run->title;
    }
  }
  // With -s apt only prints what it would do, and NoLocking keeps it from taking the package lock,
  // so neither root rights nor an idle apt is needed.
  auto simulated = tool({"apt-get", "-s", "-o", "Debug::NoLocking=1", "upgrade"}, milliseconds(25'000));
  if (simulated) state.pending = inventory::pending_from_apt_simulation(*simulated);
  // The error can be read here because this branch is reached only when the simulation failed.
  if (!history && !simulated) return fail("apt is not available on this machine: " + simulated.error().message);
  return state;
}

Result<std::vector<BootDuration>> LinuxInventory::boot_times() const {
  if (auto systemd = require_systemd(); !systemd) return fail(systemd.error().message);
  const auto format_usec = [this](std::int64_t usec) {
    return format_datetime_minutes(clock_.local(std::chrono::system_clock::time_point(std::chrono::microseconds(usec))));
  };
  // The order is newest first and the count is limited to ten entries, so older boots are not
  // reported.
  auto journal = tool({"journalctl", "-o", "json", "-r", "-n", "10", "--no-pager", "_PID=1",
                       "MESSAGE_ID=b07a249cd024414a82dd00cd181378ff"},
                      milliseconds(15'000));
  if (journal) {
    auto boots = inventory::boots_from_journal_json(*journal, format_usec);
    if (!boots.empty()) return boots;
  }
  // The journal may keep no earlier boots (or not be readable): the current one still counts.
  auto analyze = tool({"systemd-analyze"}, milliseconds(5'000));
  // If the journal failed too, its error is reported, as it was the preferred source.
  if (!analyze) return fail(journal ? analyze.error().message : journal.error().message);
  auto ms = inventory::boot_ms_from_systemd_analyze(*analyze);
  // Output without a usable duration is a success with no boots, not an error.
  if (!ms) return std::vector<BootDuration>{};
  std::string date;
  // btime is in seconds and format_usec takes microseconds, hence the factor: 1700000000 becomes
  // 1700000000000000. If the file cannot be read, the duration is returned with an empty date.
  if (auto stat = read("proc/stat"))
    for (const std::string& line : split(*stat, "\n"))
      if (line.starts_with("btime ")) date = format_usec(std::atoll(line.c_str() + 6) * 1'000'000);
  return std::vector<BootDuration>{{date, *ms}};
}

}  // namespace tavro::platform
