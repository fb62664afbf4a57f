/*
 * Lists the programs that start with the desktop session by merging the user's autostart folder
 * with the machine's. list_entry_files does the work: it builds the folder list in order of
 * precedence, keeps the first file seen under each name and parses it; list_entries returns the
 * same result without the file paths.
 */
#include "platform/linux/autostart_linux.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "base/text.h"
#include "platform/linux/desktop_entry.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

// The folder's .desktop files, by file name.
std::vector<fs::path> autostart_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".desktop") out.push_back(it->path());
  }
  // Directory order is unspecified, so sorting keeps the listing the same from one call to the
  // next.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

LinuxAutostart::LinuxAutostart(const Environment& env, std::vector<fs::path> fixed_machine_dirs)
    : env_(env), fixed_machine_dirs_(std::move(fixed_machine_dirs)) {}

fs::path LinuxAutostart::user_folder() const {
  fs::path user_config = env_.home() / ".config";
  // A relative XDG_CONFIG_HOME is ignored, leaving ~/.config in force.
  if (auto v = env_.get("XDG_CONFIG_HOME"); v && fs::path(*v).is_absolute()) user_config = *v;
  return user_config / "autostart";
}

std::vector<AutostartEntry> LinuxAutostart::list_entries() const {
  std::vector<AutostartEntry> out;
  for (AutostartFile& f : list_entry_files()) out.push_back(std::move(f.entry));
  return out;
}

std::vector<AutostartFile> LinuxAutostart::list_entry_files() const {
  // The flag beside each folder marks machine entries. The user's folder must stay first, because
  // earlier folders win.
  std::vector<std::pair<fs::path, bool>> dirs{{user_folder(), false}};
  std::vector<fs::path> machine;
  if (auto v = env_.get("XDG_CONFIG_DIRS")) {
    for (const std::string& part : split(*v, ":")) {
      if (fs::path(part).is_absolute()) machine.emplace_back(part);
    }
  }
  for (const fs::path& d : fixed_machine_dirs_) {
    // With XDG_CONFIG_DIRS set to "/opt/xdg:/etc/xdg", the fixed "/etc/xdg" is already present and
    // keeps its place; otherwise it is appended last.
    if (std::find(machine.begin(), machine.end(), d) == machine.end()) machine.push_back(d);
  }
  for (const fs::path& d : machine) dirs.emplace_back(d / "autostart", true);

  std::vector<AutostartFile> out;
  std::set<std::string> seen;
  for (const auto& [dir, is_machine] : dirs) {
    for (const fs::path& file : autostart_files(dir)) {
      // The name is claimed before the file is parsed, so a switched-off user copy still blocks
      // the machine's file.
      if (!seen.insert(file.filename().string()).second) continue;
      std::ifstream in(file, std::ios::binary);
      if (!in) continue;
      std::ostringstream text;
      text << in.rdbuf();
      DesktopEntry entry = parse_desktop_entry(text.str());
      if (entry.switched_off) continue;
      if (entry.name.empty()) entry.name = file.stem().string();
      out.push_back(AutostartFile{AutostartEntry{std::move(entry.name), std::move(entry.exec), is_machine}, file});
    }
  }
  return out;
}

}  // namespace tavro::platform
