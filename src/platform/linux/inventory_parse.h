#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/inventory.h"

// Readers of the files and tool outputs behind the machine inventory; they touch no file and
// start no program themselves, so tests feed them captured outputs.
namespace tavro::platform::inventory {

// /proc/cpuinfo: the model name, the logical processors and the physical cores (distinct
// physical id and core id pairs; "cpu cores" per package when the ids are missing).
CpuDescription cpu_from_cpuinfo(std::string_view cpuinfo);
// A key of os-release with its quotes removed; "" when absent.
std::string os_release_value(std::string_view os_release, std::string_view key);
// The memory devices (SMBIOS type 17) of a raw DMI table; modules whose size is 0 are empty slots.
std::vector<MemoryModule> modules_from_dmi_table(std::string_view table);
// Physical drives of `lsblk -J -b -o NAME,MODEL,SIZE,ROTA,TYPE,TRAN`; loop and zram devices are left out.
Result<std::vector<DiskDrive>> disks_from_lsblk(std::string_view json_text);

struct PackageFacts {
  std::string version, maintainer;
  std::int64_t installed_size_kb = 0;
};
// The installed packages of /var/lib/dpkg/status, by name (architecture qualifiers dropped).
std::map<std::string, PackageFacts> packages_from_dpkg_status(std::string_view status);
struct InstallEvent {
  std::string stamp;  // "YYYY-MM-DD HH:MM:SS"
  std::string name;
  std::string version;
};
// "install" lines of a dpkg.log, in file order.
std::vector<InstallEvent> installs_from_dpkg_log(std::string_view log);

struct AptRun {
  std::string start;  // "YYYY-MM-DD HH:MM"
  std::string title;  // the command line of the run, else a summary of what it did
};
// The last complete run of /var/log/apt/history.log.
std::optional<AptRun> last_run_from_apt_history(std::string_view log);
// "Inst " lines of `apt-get -s upgrade`.
int pending_from_apt_simulation(std::string_view output);

// `systemctl list-timers --all --output=json`: unit, the unit it activates, and whether it waits.
struct TimerEntry {
  std::string unit, activates, state;
};
Result<std::vector<TimerEntry>> timers_from_systemctl_json(std::string_view json_text);
// Paths that `dpkg-query -S path...` found a package for.
std::vector<std::string> owned_paths_from_dpkg_query(std::string_view output);
// The commands of a crontab (comments, blank lines and variable settings left out).
struct CronEntry {
  std::string schedule, command;
};
std::vector<CronEntry> cron_entries(std::string_view crontab);

// systemd time spans as it prints them: "1min 2.345s", "812ms", "3.5s", "2h 1min".
std::optional<std::int64_t> timespan_ms(std::string_view text);
// `journalctl -o json` lines of the manager's "Startup finished" records, newest first as given.
std::vector<BootDuration> boots_from_journal_json(std::string_view lines,
                                                  const std::function<std::string(std::int64_t)>& format_usec);
// The total of `systemd-analyze` ("Startup finished in … = 12.3s").
std::optional<std::int64_t> boot_ms_from_systemd_analyze(std::string_view output);

// `smartctl --scan --json`: the device names.
std::vector<std::string> devices_from_smartctl_scan(std::string_view json_text);
// `smartctl --json -H -i` of one device; fails when the output holds no health verdict.
Result<DriveHealth> health_from_smartctl(std::string_view json_text);

// The first line of a DRM connector's `modes` file ("1920x1080", interlaced "1920x1080i"): its
// preferred mode as width and height; absent when the file lists none.
std::optional<std::pair<int, int>> preferred_mode(std::string_view modes);

// The value of `key` in the `[group]` of a key file (a Flatpak `metadata` file); "" when absent.
std::string keyfile_value(std::string_view text, std::string_view group, std::string_view key);
// From an AppStream metainfo file: the version of its first (newest) release and the developer's
// name; "" when the file does not say.
std::string metainfo_release_version(std::string_view xml);
std::string metainfo_developer(std::string_view xml);
// The remote a Flatpak deployment came from: the first text of its `deploy` record ("flathub");
// "" when the record does not start with a plain name.
std::string flatpak_deploy_origin(std::string_view deploy);
// A top-level key of a snap's meta/snap.yaml, quotes removed; "" when absent.
std::string snap_yaml_value(std::string_view yaml, std::string_view key);
// `snap list`: the publisher of each snap by name, the store's verification marks dropped.
std::map<std::string, std::string> publishers_from_snap_list(std::string_view output);

}  // namespace tavro::platform::inventory
