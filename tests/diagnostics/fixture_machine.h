/*
 * Runs the real Linux readers against a machine captured on disk. File reads go to the capture's
 * root and home folders, while tool calls go through a fake runner to answer(), which maps a
 * command line to a recorded output file. A test may use the fixture in place for reading, or work
 * on a copy in a temporary folder when it wants to change files or their times. The object wires
 * the runner to itself, so it must not be moved after construction.
 */
#pragma once

#include <filesystem>
#include <string>

#include "base/file_text.h"
#include "base/json.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "platform/linux/inventory_linux.h"
#include "platform/linux/power_linux.h"

namespace tavro::diagnostics::testing {

namespace fs = std::filesystem;

// TAVRO_FIXTURES has to be defined by the build as the fixture folder's path.
inline fs::path fixture_dir(const std::string& machine) { return fs::path(TAVRO_FIXTURES) / "inventory" / machine; }

// A captured machine: its file tree under root/, and what its console tools printed under tools/.
// A tool whose capture is missing counts as not installed.
struct FixtureMachine {
  // The extra 0 selects the private constructor. Without it the call would be unclear, since a
  // path also converts to a string.
  explicit FixtureMachine(const std::string& name) : FixtureMachine(fixture_dir(name), 0) {}
  // The machine copied into `copy`, every entry's change time set to a day long before the
  // fake clock's, so that what the readers take from file times comes only from the test.
  FixtureMachine(const std::string& name, const fakes::TempDir& copy) : FixtureMachine(pinned_copy(name, copy), 0) {}

  static void set_change_time(const fs::path& path, std::chrono::system_clock::time_point when) {
    // Writes to disk, so use it on a copy and not on the shared fixtures. For a link, it is the
    // target whose time changes.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));  // links are followed
  }

  platform::RunResult answer(const std::vector<std::string>& args) const {
    const std::string& tool = args[0];
    // Matches whole arguments, not parts of them.
    auto has = [&](const std::string& word) { return std::find(args.begin(), args.end(), word) != args.end(); };
    std::string file;
    // The order of the branches matters. The --scan form must be tested before plain smartctl,
    // whose file is named after the last argument (/dev/sda gives smartctl-sda.json). The
    // set-property call also contains "ActiveProfile", so it must be caught before that branch
    // answers it with a reading.
    if (tool == "lsblk") file = "lsblk.json";
    else if (tool == "smartctl" && has("--scan")) file = "smartctl-scan.json";
    else if (tool == "smartctl") file = "smartctl-" + fs::path(args.back()).filename().string() + ".json";
    else if (tool == "systemctl") file = has("--user") ? "timers-user.json" : "timers-system.json";
    else if (tool == "dpkg-query") file = "dpkg-query.out";
    else if (tool == "crontab") file = "crontab.out";
    else if (tool == "journalctl") file = "journal-boots.json";
    else if (tool == "apt-get") file = "apt-upgrade.out";
    else if (tool == "systemd-analyze") file = "systemd-analyze.out";
    else if (tool == "snap") file = "snap-list.out";
    else if (tool == "busctl" && has("set-property")) return platform::RunOutput{0, "", ""};
    else if (tool == "busctl" && has("Profiles")) file = "power-profiles.json";
    else if (tool == "busctl" && has("ActiveProfile")) file = "power-active.json";
    // A tool the chain does not know leaves file empty and ends in the same "not installed" error
    // as a missing capture.
    auto text = file.empty() ? std::nullopt : read_file_text(dir / "tools" / file);
    if (!text) return std::unexpected(platform::RunError{platform::RunFailure::kNotStarted, "not installed", {}});
    // The error text sits beside the output under the name up to the first dot: dpkg-query.out
    // goes with dpkg-query.err. No such file means no error text.
    platform::RunOutput out{0, *text, read_file_text(dir / "tools" / (file.substr(0, file.find('.')) + ".err")).value_or("")};
    // dpkg-query exits with 1 when it finds no owner for some of the paths, yet still prints the
    // others, so readers must cope with output and failure together.
    if (tool == "dpkg-query" && !out.err.empty()) out.exit_code = 1;
    if (tool == "smartctl") {
      // Parsing without exceptions lets a malformed capture through to the reader under test, with
      // exit code 0. A complete one carries smartctl's own exit status inside the JSON.
      Json doc = Json::parse(*text, nullptr, false);
      if (doc.is_object() && doc.contains("smartctl")) out.exit_code = doc["smartctl"].value("exit_status", 0);
    }
    return out;
  }

  // Must stay ahead of runner, inventory and power: members are initialised in declaration order
  // and their paths are built from dir.
  fs::path dir;
  fakes::FakeClock clock;

 private:
  FixtureMachine(fs::path machine_dir, int) : dir(std::move(machine_dir)) {
    // Set in the body, when all members already exist. A test can replace respond later to make
    // tools disappear.
    runner.respond = [this](const std::vector<std::string>& args) { return answer(args); };
  }
  static fs::path pinned_copy(const std::string& name, const fakes::TempDir& copy) {
    const fs::path target = copy.path() / name;
    // Links are copied as links, so a link such as flatpak's "current" keeps its role in the copy.
    fs::copy(fixture_dir(name), target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::chrono::system_clock::time_point long_ago = std::chrono::sys_days{std::chrono::year{2020} / 1 / 1};
    // Links are skipped because setting a time follows them and would throw on one whose target
    // does not exist.
    for (const auto& entry : fs::recursive_directory_iterator(target))
      if (!entry.is_symlink()) fs::last_write_time(entry.path(), std::chrono::file_clock::from_sys(long_ago));
    return target;
  }

 public:
  // Declared before inventory and power, which take it in their initialisers.
  fakes::FakeProcessRunner runner;
  platform::LinuxInventory inventory{dir / "root", dir / "home", runner, clock};
  platform::LinuxPower power{dir / "root", runner};
};

}  // namespace tavro::diagnostics::testing
