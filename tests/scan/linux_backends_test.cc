// The Linux sources the scanner reads: XDG autostart folders and /proc.
#include <gtest/gtest.h>

#include "platform/linux/autostart_linux.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/proc_parse.h"
#include "platform/linux/system_probe_linux.h"
#include "scan_fixture.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;
using scan::write_file;

// Parent folders have to be created first, since an ofstream does not make directories and would
// fail without a word. Binary mode keeps the bytes as given, and the temporary stream closes at
// the end of its statement, so the file is complete on return.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(DesktopEntry, ReadsTheMainGroupOnly) {
  // One text holds several traps: a localized Name[ja] before the plain Name, spaces around the
  // equals sign, the \s escape for a space, a CRLF line end, and a second group whose Name, Exec
  // and Hidden must not leak into the result.
  const DesktopEntry e = parse_desktop_entry(
      "# comment\n[Desktop Entry]\nType=Application\nName[ja]=同期\nName = Sync\\sTool\nExec=/opt/sync/bin/sync "
      "--tray %U\r\n\n[Desktop Action quit]\nName=Quit\nExec=sync --quit\nHidden=true\n");
  EXPECT_EQ(e.name, "Sync Tool");
  EXPECT_EQ(e.exec, "/opt/sync/bin/sync --tray %U");
  EXPECT_FALSE(e.switched_off);
  // Either key alone switches an entry off, but its value counts: Hidden=false leaves the entry
  // on.
  EXPECT_TRUE(parse_desktop_entry("[Desktop Entry]\nName=A\nHidden=true\n").switched_off);
  EXPECT_TRUE(parse_desktop_entry("[Desktop Entry]\nName=A\nX-GNOME-Autostart-enabled=false\n").switched_off);
  EXPECT_FALSE(parse_desktop_entry("[Desktop Entry]\nName=A\nHidden=false\n").switched_off);
}

TEST(LinuxAutostart, UserEntriesFirstHiddenOnesLeftOut) {
  fakes::TempDir tmp;
  fakes::FakeEnvironment env;
  env.home_dir = tmp / "home";
  // The order of this list matters: etc-a is searched before etc-b. The relative path in between
  // is skipped.
  env.vars = {{"XDG_CONFIG_DIRS", (tmp / "etc-a").string() + ":relative/ignored:" + (tmp / "etc-b").string()}};
  write_text(tmp / "home/.config/autostart/spotify.desktop", "[Desktop Entry]\nName=Spotify\nExec=spotify -m\n");
  write_text(tmp / "home/.config/autostart/off.desktop", "[Desktop Entry]\nName=Off\nExec=off\nHidden=true\n");
  // The user's Hidden copy switches the machine's entry of the same file name off.
  write_text(tmp / "home/.config/autostart/tracker.desktop", "[Desktop Entry]\nName=Tracker\nHidden=true\n");
  write_text(tmp / "home/.config/autostart/notes.txt", "[Desktop Entry]\nName=Not an entry\n");
  write_text(tmp / "etc-a/autostart/tracker.desktop", "[Desktop Entry]\nName=Tracker\nExec=tracker\n");
  write_text(tmp / "etc-a/autostart/teams.desktop", "[Desktop Entry]\nName=Microsoft Teams\nExec=teams\n");
  // Same file name as in etc-a, so the earlier folder wins, even though Name and Exec differ.
  write_text(tmp / "etc-b/autostart/teams.desktop", "[Desktop Entry]\nName=Shadowed\nExec=x\n");
  // Without a Name key the entry is listed under its file name minus the extension, here "agent".
  write_text(tmp / "etc-b/autostart/agent.desktop", "[Desktop Entry]\nExec=agent --daemon\n");
  // This folder is not in XDG_CONFIG_DIRS; it reaches the lister through the constructor's second
  // argument and comes last.
  write_text(tmp / "fixed/autostart/fixed.desktop", "[Desktop Entry]\nName=Fixed\nExec=fixed\n");

  const auto entries = LinuxAutostart(env, {tmp / "fixed"}).list_entries();
  std::vector<std::string> seen;
  for (const auto& e : entries) seen.push_back(e.name + "|" + e.command + "|" + (e.machine ? "machine" : "user"));
  // Exactly one entry survives per folder, so this strict comparison checks the folder order
  // without depending on the order in which a directory is read.
  EXPECT_EQ(seen, (std::vector<std::string>{"Spotify|spotify -m|user", "Microsoft Teams|teams|machine",
                                            "agent|agent --daemon|machine", "Fixed|fixed|machine"}));

  // XDG_CONFIG_HOME replaces home/.config, so Spotify disappears and the Hidden copy no longer
  // masks the machine's tracker. That leaves tracker and teams from etc-a plus agent from etc-b,
  // three in total; the fixed folder is not passed this time.
  env.vars["XDG_CONFIG_HOME"] = (tmp / "nowhere").string();
  EXPECT_EQ(LinuxAutostart(env, {}).list_entries().size(), 3u);
}

TEST(ProcParse, FixtureTexts) {
  // VmPeak stands first to show that the key is matched, not the first kB figure.
  EXPECT_EQ(proc::resident_bytes_from_status("Name:\tfirefox\nVmPeak:\t 900 kB\nVmRSS:\t  204800 kB\n"), 204800 * 1024);
  // A missing VmRSS line gives nullopt, which callers can tell apart from a real zero.
  EXPECT_EQ(proc::resident_bytes_from_status("Name:\tkthreadd\nState:\tS (sleeping)\n"), std::nullopt);
  // The ll suffix is needed: 16314392 * 1024 is about 16.7 billion, too large for a 32-bit int.
  EXPECT_EQ(proc::mem_total_from_meminfo("MemTotal:       16314392 kB\nMemFree: 1 kB\n"), 16314392ll * 1024);
  // The name may itself hold spaces and brackets, so it runs from the first opening bracket to the
  // last closing one.
  EXPECT_EQ(proc::name_from_stat("1234 (Web Content (x)) S 1 2 3"), "Web Content (x)");
  EXPECT_EQ(proc::name_from_comm("bash\n"), "bash");
  // PRETTY_NAME wins although NAME comes first; NAME is the fallback.
  EXPECT_EQ(proc::pretty_name_from_os_release("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(proc::pretty_name_from_os_release("NAME=Arch\n"), "Arch");
  EXPECT_EQ(proc::model_from_cpuinfo("processor\t: 0\nmodel name\t: Intel(R) Core(TM) i5 \nflags: fpu\n"),
            "Intel(R) Core(TM) i5");
}

TEST(LinuxSystemProbe, ReadsASmallProcTree) {
  fakes::TempDir tmp;
  const fs::path proc = tmp / "proc";
  write_text(proc / "10/status", "Name:\tfirefox\nVmRSS:\t2048 kB\n");
  write_text(proc / "10/comm", "firefox\n");
  write_text(proc / "2/status", "Name:\tkthreadd\n");  // kernel thread: no memory counters
  write_text(proc / "2/comm", "kthreadd\n");
  // With no comm file and no Name line here, the name has to come from the brackets in stat.
  write_text(proc / "9/status", "VmRSS:\t1024 kB\n");
  write_text(proc / "9/stat", "9 (only stat) S 1");
  fs::create_directories(proc / "11");  // ended meanwhile: nothing left to read
  // A folder whose name is not a number must not be listed as a process.
  write_text(proc / "self/status", "VmRSS:\t1 kB\n");
  write_text(proc / "meminfo", "MemTotal:       8000000 kB\n");
  write_text(proc / "cpuinfo", "model name\t: Fixture CPU\n");
  write_text(tmp / "os-release", "PRETTY_NAME=\"Fixture OS 1\"\n");

  const LinuxSystemProbe probe(proc, tmp / "os-release");
  const auto list = probe.list_processes();
  ASSERT_TRUE(list.has_value());
  // Only 9 and 10 remain: 2 has no memory figure, 11 is empty and self is not a pid.
  ASSERT_EQ(list->size(), 2u);
  // Rows are checked by position, with 9 before 10; sorting the folder names as text would put
  // "10" first.
  EXPECT_EQ((*list)[0].pid, 9);
  EXPECT_EQ((*list)[0].name, "only stat");
  EXPECT_EQ((*list)[1].name, "firefox");
  EXPECT_EQ((*list)[1].resident_bytes, 2048 * 1024);
  EXPECT_EQ(probe.installed_memory().value_or(0), 8000000ll * 1024);
  EXPECT_EQ(probe.cpu_description(), "Fixture CPU");
  EXPECT_EQ(probe.os_description(), "Fixture OS 1");
  // An unreadable proc root gives no value at all, not an empty list.
  EXPECT_FALSE(LinuxSystemProbe(tmp / "no-proc").list_processes().has_value());
  EXPECT_FALSE(LinuxSystemProbe(tmp / "no-proc").installed_memory().has_value());

  // This asks the real root file system, so only relations between the figures can be checked.
  const auto disk = probe.disk_usage("/");
  ASSERT_TRUE(disk.has_value());
  EXPECT_GT(disk->total_bytes, 0u);
  EXPECT_LE(disk->free_bytes, disk->total_bytes);
  EXPECT_FALSE(probe.disk_usage(tmp / "missing/dir").has_value());
}

}  // namespace
}  // namespace tavro::platform
