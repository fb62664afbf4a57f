// The Linux inventory readers on captured machines: a desktop, a laptop with a battery, and a
// tree with missing and malformed files.
#include <gtest/gtest.h>

#include <fstream>

#include "diagnostics/fixture_machine.h"
#include "diagnostics/power.h"
#include "platform/linux/hardware_facts_linux.h"
#include "platform/linux/inventory_parse.h"

namespace tavro::diagnostics::testing {
namespace {

using namespace std::chrono;

// Reads a complete capture, so each expected value can be traced to a file under the desktop's
// root or to the recorded lsblk output. The comments beside the checks name what the readers must
// leave out.
TEST(InventoryLinux, DesktopHardware) {
  FixtureMachine m("desktop");
  auto hw = m.inventory.read_hardware();
  ASSERT_TRUE(hw) << hw.error().message;
  EXPECT_EQ(hw->cpu.name, "AMD Ryzen 7 5800X 8-Core Processor");
  EXPECT_EQ(hw->cpu.cores, 8);
  // Threads are counted apart from cores: this processor runs two per core.
  EXPECT_EQ(hw->cpu.threads, 16);
  EXPECT_EQ(hw->cpu.max_mhz, 4850);
  // The kernel gives the memory total in units of 1024 bytes, hence the factor.
  EXPECT_EQ(hw->total_memory_bytes, 32786104LL * 1024);
  // A fatal check on the size, because the following lines index both entries.
  ASSERT_EQ(hw->modules.size(), 2u);  // the empty slot between them is not a module
  // The type stays the numeric SMBIOS code; turning it into a name is not the reader's job.
  EXPECT_EQ(hw->modules[0].smbios_type, 26);
  EXPECT_EQ(hw->modules[1].speed_mhz, 3200);
  ASSERT_EQ(hw->disks.size(), 2u);  // the loop device and the optical drive are left out
  EXPECT_EQ(hw->disks[0].model, "Samsung SSD 860 EVO 500GB");
  EXPECT_EQ(hw->disks[0].media, "SSD");
  EXPECT_EQ(hw->disks[1].media, "HDD");
  EXPECT_EQ(hw->disks[1].size_bytes, 2000398934016);
  EXPECT_EQ(hw->os.caption, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(hw->os.version, "12");
  EXPECT_EQ(hw->os.build, "6.1.0-18-amd64");
  ASSERT_TRUE(hw->os.boot_time);
  // 1773480413 is 2026-03-14 09:26:53 UTC, the boot that the journal capture dates to 09:26 in the
  // boot time test.
  EXPECT_EQ(system_clock::to_time_t(*hw->os.boot_time), 1773480413);
  EXPECT_EQ(hw->machine.maker, "Micro-Star International Co., Ltd.");
  EXPECT_EQ(hw->machine.bios_maker, "American Megatrends International, LLC.");
  EXPECT_EQ(hw->machine.domain, "");  // "(none)"
  // DP-1 is switched off and HDMI has nothing plugged in: DP-2's preferred mode counts.
  ASSERT_EQ(hw->displays.size(), 1u);
  // The IDs are kept with the mode so that the queries can match an output to its adapter.
  EXPECT_EQ(hw->displays[0].vendor_id, 0x1002);
  EXPECT_EQ(hw->displays[0].device_id, 0x73bf);
  EXPECT_EQ(hw->displays[0].width, 2560);
  EXPECT_EQ(hw->displays[0].height, 1440);
  ASSERT_FALSE(m.runner.calls.empty());
  EXPECT_EQ(m.runner.calls[0].args[0], "lsblk");
  // A time limit is required, since a drive that does not respond could otherwise block the whole
  // reading.
  EXPECT_TRUE(m.runner.calls[0].options.timeout.has_value());
}

// Covers the second choices: os-release under /usr/lib, a memory table that cannot be read, and
// drives from sysfs when lsblk is gone. A missing part leaves its field empty and does not fail
// the reading.
TEST(InventoryLinux, LaptopHardwareAndSysfsFallbacks) {
  FixtureMachine m("laptop");
  auto hw = m.inventory.read_hardware();
  ASSERT_TRUE(hw) << hw.error().message;
  EXPECT_EQ(hw->cpu.cores, 4);
  EXPECT_EQ(hw->cpu.threads, 8);
  EXPECT_TRUE(hw->modules.empty());  // the DMI table needs rights this capture did not have
  ASSERT_EQ(hw->disks.size(), 1u);   // zram is no drive; sizes given as text are read too
  EXPECT_EQ(hw->disks[0].size_bytes, 512110190592);
  EXPECT_EQ(hw->os.caption, "Ubuntu 24.04.1 LTS");  // from /usr/lib/os-release
  EXPECT_EQ(hw->machine.domain, "corp.example");

  // Without lsblk the drives come from /sys/block.
  m.runner.respond = [](const std::vector<std::string>&) {
    // From here on no tool can be started, which is the error a tool that is not installed gives.
    return platform::RunResult(std::unexpected(platform::RunError{platform::RunFailure::kNotStarted, "gone", {}}));
  };
  hw = m.inventory.read_hardware();
  ASSERT_TRUE(hw);
  ASSERT_EQ(hw->disks.size(), 1u);
  EXPECT_EQ(hw->disks[0].device, "nvme0n1");
  // /sys/block counts in sectors of 512 bytes, whatever the drive uses: 1000215216 * 512 =
  // 512110190592, the same size lsblk gave above.
  EXPECT_EQ(hw->disks[0].size_bytes, 1000215216LL * 512);
}

// Damaged input has two permitted outcomes: a result with empty or default fields where something
// can still be shown, or an error with a message where the question cannot be answered. An
// exception is neither, and would end the test.
TEST(InventoryLinux, BrokenTreeNeverThrows) {
  FixtureMachine m("broken");
  auto hw = m.inventory.read_hardware();
  ASSERT_TRUE(hw);
  EXPECT_EQ(hw->cpu.name, "");
  // Zero means not known.
  EXPECT_EQ(hw->cpu.threads, 0);
  EXPECT_TRUE(hw->modules.empty());  // a truncated table
  EXPECT_TRUE(hw->disks.empty());    // cut-off lsblk JSON and no /sys/block
  // A value whose closing quote is missing is kept as it stands, quote included.
  EXPECT_EQ(hw->os.caption, "\"unterminated");
  auto tasks = m.inventory.scheduled_tasks();
  ASSERT_FALSE(tasks);
  // The message has to mention the init system found, so the user learns why there are no timers.
  EXPECT_NE(tasks.error().message.find("runit"), std::string::npos);
  auto boots = m.inventory.boot_times();
  ASSERT_FALSE(boots);
  EXPECT_NE(boots.error().message.find("systemd"), std::string::npos);
  auto health = m.inventory.drive_health();
  ASSERT_FALSE(health);
  EXPECT_EQ(health.error().message, "The drives' health is not available on this machine.");
  // The epoch as cut-off excludes nothing by date, so the empty list below means that no record
  // could be read.
  auto software = m.inventory.installed_since(system_clock::time_point{});
  ASSERT_TRUE(software);
  EXPECT_TRUE(software->empty());
  auto updates = m.inventory.update_state();
  ASSERT_TRUE(updates);  // the history is there, only unreadable
  EXPECT_EQ(updates->last_update, "Unknown");
  // -1 says that the number of pending updates is not known; 0 would claim that the machine is up
  // to date.
  EXPECT_EQ(updates->pending, -1);
}

// With no files at all these queries must fail, in contrast to the broken tree, where files exist
// and give an empty answer. The difference lets the page tell "nothing found" from "not
// available".
TEST(InventoryLinux, EmptyRootFailsWithMessages) {
  fakes::TempDir empty;
  fakes::FakeClock clock;
  fakes::FakeProcessRunner runner;
  platform::LinuxInventory inventory(empty.path(), empty.path(), runner, clock);
  EXPECT_FALSE(inventory.read_hardware());
  EXPECT_FALSE(inventory.installed_since({}));
  auto updates = inventory.update_state();
  ASSERT_FALSE(updates);
  // The message must name apt, the tool whose records were looked for.
  EXPECT_NE(updates.error().message.find("apt"), std::string::npos);
}

// Lists what somebody added to the machine: systemd timers first, then cron lines, minus those
// whose file belongs to an installed package according to dpkg-query. For cron entries the
// schedule itself serves as the name.
TEST(InventoryLinux, TimersAndCronNotShippedByTheDistribution) {
  FixtureMachine m("desktop");
  auto tasks = m.inventory.scheduled_tasks();
  ASSERT_TRUE(tasks) << tasks.error().message;
  std::vector<std::string> names;
  for (const auto& t : *tasks) names.push_back(t.name);
  // apt-daily and fstrim belong to packages; e2scrub_all's cron file too.
  EXPECT_EQ(names, (std::vector<std::string>{"backup-home.timer", "orphan.timer", "0 9 * * 1", "@reboot", "*/15 * * * *"}));
  EXPECT_EQ((*tasks)[0].path, "/etc/systemd/system/backup-home.timer");
  EXPECT_EQ((*tasks)[0].execute, "/usr/local/bin/backup-home --to /mnt/backup");
  EXPECT_EQ((*tasks)[0].state, "Ready");
  EXPECT_EQ((*tasks)[1].state, "Idle");
  EXPECT_EQ((*tasks)[1].path, "");  // no unit file found: not shipped
  // The command is everything after the schedule, redirections included.
  EXPECT_EQ((*tasks)[2].execute, "/home/tom/bin/weekly-report.sh >/dev/null 2>&1");
  EXPECT_EQ((*tasks)[4].path, "/etc/cron.d/local-sync");
  // Files in /etc/cron.d have a user column before the command, and it is kept at the front here.
  EXPECT_EQ((*tasks)[4].execute, "tom rsync -a /srv/share/ /mnt/nas/share/");

  FixtureMachine laptop("laptop");
  // Reuses the variable, so the desktop's entries are gone from here on.
  tasks = laptop.inventory.scheduled_tasks();
  ASSERT_TRUE(tasks);
  ASSERT_EQ(tasks->size(), 2u);  // no dpkg-query capture: nothing counts as shipped
  EXPECT_EQ((*tasks)[1].name, "sync-notes.timer");
  // Timers from the user's own systemd instance are marked this way, as they have no system-wide
  // author.
  EXPECT_EQ((*tasks)[1].author, "user");
  EXPECT_EQ((*tasks)[1].execute, "/home/ana/bin/sync-notes");
}

// Installs are taken from dpkg's log rather than from its current status alone, so the reader has
// to drop packages that were removed later and lines that record upgrades. The details come from
// the status.
TEST(InventoryLinux, RecentlyInstalledPackages) {
  fakes::TempDir copy;  // its snap was deployed long ago
  FixtureMachine m("desktop", copy);
  auto items = m.inventory.installed_since(sys_days{year{2026} / 2 / 1});
  ASSERT_TRUE(items) << items.error().message;
  ASSERT_EQ(items->size(), 3u);  // gimp was removed again; libc6 and the upgrade are older or no installs
  // Newest first, 11 March at the top.
  EXPECT_EQ((*items)[0].name, "smartmontools");
  EXPECT_EQ((*items)[0].date, "20260311");
  EXPECT_EQ((*items)[1].name, "firefox-esr");
  EXPECT_EQ((*items)[1].publisher, "Debian Mozilla Extension Maintainers");
  EXPECT_EQ((*items)[1].size_kb, 245770);
  EXPECT_EQ((*items)[2].name, "htop");
  EXPECT_EQ((*items)[2].version, "3.2.2-2");
  // The rotated logs count too, the gzipped ones included; the last one is cut short and gives
  // what could be read.
  items = m.inventory.installed_since(sys_days{year{2025} / 1 / 1});
  ASSERT_TRUE(items);
  // The three from before plus libc6, vim and curl, now that the cut-off lies in 2025. Fatal,
  // because the lines below index up to 5.
  ASSERT_EQ(items->size(), 6u);
  EXPECT_EQ((*items)[3].name, "libc6");
  EXPECT_EQ((*items)[4].name, "vim");
  EXPECT_EQ((*items)[4].date, "20250814");
  EXPECT_EQ((*items)[5].name, "curl");
  EXPECT_EQ((*items)[5].source, "dpkg");
}

// The history supplies the last finished run and its counts, apt-get the number of pending
// updates. Either one may be missing, and only when both are does the query fail.
TEST(InventoryLinux, UpdateState) {
  FixtureMachine m("desktop");
  auto state = m.inventory.update_state();
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ(state->last_update, "2026-03-11 07:59");  // the unfinished run after it does not count
  EXPECT_EQ(state->last_title, "2 installed, 0 upgraded, 0 removed");
  EXPECT_EQ(state->pending, 2);
  FixtureMachine laptop("laptop");
  state = laptop.inventory.update_state();
  // Unlike the broken machine, whose history file exists and therefore gives a success with
  // "Unknown".
  ASSERT_FALSE(state);  // neither a history nor apt-get
}

// The journal can give several boots, newest first; systemd-analyze knows just the current one, so
// the laptop's list has a single entry.
TEST(InventoryLinux, BootTimesFromTheJournalElseSystemdAnalyze) {
  FixtureMachine m("desktop");
  auto boots = m.inventory.boot_times();
  ASSERT_TRUE(boots) << boots.error().message;
  ASSERT_EQ(boots->size(), 2u);
  EXPECT_EQ((*boots)[0].boot_ms, 11979);
  EXPECT_EQ((*boots)[0].date, "2026-03-14 09:26");
  EXPECT_EQ((*boots)[1].boot_ms, 13400);
  FixtureMachine laptop("laptop");
  boots = laptop.inventory.boot_times();
  ASSERT_TRUE(boots) << boots.error().message;
  ASSERT_EQ(boots->size(), 1u);
  // 71471 ms is 1 min 11.471 s, the form in which systemd-analyze prints spans: 60000 + 11471.
  EXPECT_EQ((*boots)[0].boot_ms, 71471);
  EXPECT_EQ((*boots)[0].date, "2026-03-13 02:46");
}

// smartctl is asked first, one scan and then the single drives. When it may not open them, sysfs
// still gives the drives with a general status, and the source field tells which of the two
// answered.
TEST(InventoryLinux, DriveHealthFromSmartctlElseSysfs) {
  FixtureMachine m("desktop");
  auto items = m.inventory.drive_health();
  ASSERT_TRUE(items) << items.error().message;
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].instance, "/dev/sda (Samsung SSD 860 EVO 500GB)");
  EXPECT_FALSE((*items)[0].predict_failure);
  EXPECT_EQ((*items)[0].media, "SSD");
  // The failing drive is a normal entry in the list, not an error of the query.
  EXPECT_TRUE((*items)[1].predict_failure);
  EXPECT_EQ((*items)[1].health, "Unhealthy");
  EXPECT_EQ((*items)[1].source, "smartctl");
  // Permission denied for smartctl: what sysfs shows.
  FixtureMachine laptop("laptop");
  items = laptop.inventory.drive_health();
  ASSERT_TRUE(items) << items.error().message;
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].source, "sysfs");
  EXPECT_EQ((*items)[0].media, "NVMe");
  EXPECT_EQ((*items)[0].status, "OK");
}

// Parts are added up in milliseconds: "1min 2.345s" is 60000 + 2345 = 62345, and "2h 1min" is
// 7200000 + 60000. An unknown unit refuses the whole text, so "5 parsecs" does not become 5.
TEST(InventoryParse, TimeSpans) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"812ms", 812}, {"3.5s", 3500}, {"1min 2.345s", 62345}, {"2h 1min", 7260000}, {"", std::nullopt},
      {"soon", std::nullopt}, {"5 parsecs", std::nullopt}};
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(platform::inventory::timespan_ms(cases[i].first), cases[i].second) << i;
}

// Three of the four lines must be skipped: the variable, the comment, which has enough fields to
// pass for an entry if the "#" were ignored, and the line that is too short for a schedule with a
// command.
TEST(InventoryParse, CronSkipsVariablesAndComments) {
  auto entries = platform::inventory::cron_entries("PATH = /bin:/usr/bin\n# 1 2 3 4 5 x\n*/5 * * * * a b\n7 7 7\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].command, "a b");
}

TEST(PowerLinux, ProfilesFromTheDaemonElseTheFirmware) {
  FixtureMachine m("laptop");
  auto profiles = m.power.list_profiles();
  ASSERT_TRUE(profiles) << profiles.error().message;
  ASSERT_EQ(profiles->size(), 3u);
  EXPECT_EQ((*profiles)[2].name, "performance");
  EXPECT_TRUE((*profiles)[2].active);
  EXPECT_FALSE((*profiles)[1].active);
  ASSERT_TRUE(m.power.set_profile("balanced"));
  // Pins the exact arguments: the name travels as one argument of its own after its type "s",
  // without a shell in between.
  EXPECT_EQ(m.runner.calls.back().args,
            (std::vector<std::string>{"busctl", "--system", "--json=short", "set-property", "net.hadess.PowerProfiles",
                                      "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles", "ActiveProfile", "s",
                                      "balanced"}));
  // A name that the machine does not offer is refused.
  EXPECT_FALSE(m.power.set_profile("turbo; reboot"));

  FixtureMachine desktop("desktop");  // no daemon, no firmware profile
  EXPECT_FALSE(desktop.power.list_profiles());
  // With the daemon gone the list must come from the firmware. Its names differ (low-power) and
  // another entry is active, which proves that the earlier answer was not reused.
  m.runner.respond = [](const std::vector<std::string>&) {
    return platform::RunResult(std::unexpected(platform::RunError{platform::RunFailure::kNotStarted, "gone", {}}));
  };
  profiles = m.power.list_profiles();
  ASSERT_TRUE(profiles);
  ASSERT_EQ(profiles->size(), 3u);
  EXPECT_EQ((*profiles)[0].name, "low-power");
  EXPECT_TRUE((*profiles)[1].active);
}

// This battery reports charge rather than energy, so the capacity is computed from charge and
// voltage: 4.57 Ah * 11.52 V = 52.646 Wh, stored as 52646 mWh.
TEST(PowerLinux, BatteryFromChargeFigures) {
  FixtureMachine m("laptop");
  auto batteries = m.power.batteries();
  ASSERT_EQ(batteries.size(), 1u);  // the mains adapter is no battery
  EXPECT_EQ(batteries[0].name, "BAT0");
  EXPECT_EQ(batteries[0].design_mwh, 52646);  // 4.57 Ah at 11.52 V
  EXPECT_EQ(batteries[0].full_mwh, 44749);
  EXPECT_EQ(batteries[0].cycle_count, 412);
  EXPECT_EQ(batteries[0].charge_pct, 75);
  EXPECT_EQ(m.power.snapshot_tool(), "Timeshift");
  FixtureMachine desktop("desktop");
  EXPECT_TRUE(desktop.power.batteries().empty());
  EXPECT_EQ(desktop.power.snapshot_tool(), "");
  FixtureMachine broken("broken");
  ASSERT_EQ(broken.power.batteries().size(), 1u);  // a battery that tells nothing
  // Zero stands for an unknown capacity. The battery is still listed, because its presence alone
  // is worth knowing.
  EXPECT_EQ(broken.power.batteries()[0].design_mwh, 0);
}

// Supplies are added to a copy of the desktop, which has no battery, so whatever appears in the
// list comes from this test. It follows the filter up to the messages the user gets.
TEST(PowerLinux, AMouseOrAnEmptyBaySupplyIsNoBatteryOfTheMachine) {
  fakes::TempDir copy;
  FixtureMachine desktop("desktop", copy);
  const fs::path supplies = desktop.dir / "root/sys/class/power_supply";
  // Creates a supply the way sysfs shows one: a folder with one small file per property, ending in
  // a newline.
  const auto supply = [&](const std::string& name, std::initializer_list<std::pair<const char*, const char*>> files) {
    fs::create_directories(supplies / name);
    for (const auto& [file, text] : files) std::ofstream(supplies / name / file) << text << "\n";
  };
  // A wireless mouse reports its own battery, scope "Device"; a laptop bay can be empty.
  supply("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"present", "1"}, {"capacity", "80"},
                             {"model_name", "Wireless Mouse"}, {"energy_full_design", "1500000"}, {"energy_full", "1400000"}});
  // A design charge can still be reported for an empty bay, so "present" must decide and not the
  // figures.
  supply("BAT1", {{"type", "Battery"}, {"present", "0"}, {"charge_full_design", "4000000"}});
  EXPECT_TRUE(desktop.power.batteries().empty());
  PowerTools tools(desktop.power, desktop.clock, copy.path() / "battery");
  EXPECT_EQ(tools.get_battery_capacity(), (Json{{"ok", false}, {"msg", "No battery data (desktop or WMI unavailable)."}}));
  EXPECT_EQ(tools.generate_battery_report(), (Json{{"ok", false}, {"msg", "No battery was found on this machine."}}));
  // The report folder may be created only once there is a battery to report on.
  EXPECT_FALSE(fs::exists(copy.path() / "battery"));

  // The counterpart that must pass: scope "System", and no "present" file, whose absence must not
  // count as empty.
  supply("BAT0", {{"type", "Battery"}, {"scope", "System"}, {"energy_full_design", "50000000"}, {"energy_full", "42500000"}});
  ASSERT_EQ(desktop.power.batteries().size(), 1u);
  EXPECT_EQ(desktop.power.batteries()[0].name, "BAT0");
}

}  // namespace
}  // namespace tavro::diagnostics::testing

namespace tavro::diagnostics::testing {
namespace {

// Adapter names are looked up by vendor and device ID in the PCI list found under the same root.
// The facts must count adapters and not their outputs, which share the card prefix in sysfs.
TEST(HardwareFactsLinux, AdaptersNamedThroughThePciIdList) {
  platform::LinuxHardwareFacts laptop(fixture_dir("laptop") / "root");
  const auto facts = laptop.read_hardware_facts();
  EXPECT_EQ(facts.cpu_cores, 4);
  ASSERT_EQ(facts.adapters.size(), 1u);  // the output card0-eDP-1 is no adapter
  EXPECT_EQ(facts.adapters[0].name, "Intel Corporation TigerLake-LP GT2 [Iris Xe Graphics]");
  EXPECT_TRUE(facts.adapters[0].integrated);
  platform::LinuxHardwareFacts desktop(fixture_dir("desktop") / "root");
  const auto d = desktop.read_hardware_facts();
  ASSERT_EQ(d.adapters.size(), 1u);
  // The vendor is in the list but the device is not, so the name falls back to the vendor followed
  // by both IDs in hexadecimal.
  EXPECT_EQ(d.adapters[0].name, "Advanced Micro Devices, Inc. [AMD/ATI] 1002:73bf") << "a device the list does not know";
  EXPECT_EQ(d.adapters[0].driver, "amdgpu");
  // In bytes: 16368 MiB * 1048576.
  EXPECT_EQ(d.adapters[0].video_memory_bytes, 17163091968);
  EXPECT_FALSE(d.adapters[0].integrated);
  // A tree without usable adapters gives an empty list, as this reader has no error to return.
  EXPECT_TRUE(platform::LinuxHardwareFacts(fixture_dir("broken") / "root").read_hardware_facts().adapters.empty());
}

}  // namespace
}  // namespace tavro::diagnostics::testing
