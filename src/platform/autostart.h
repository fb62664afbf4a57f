#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavro::platform {

// A program the desktop starts when the user logs in.
struct AutostartEntry {
  std::string name;
  std::string command;
  bool machine = false;  // set up for every user rather than by this user
};

// An entry with the file that describes it (XDG: the .desktop file).
struct AutostartFile {
  AutostartEntry entry;
  std::filesystem::path file;
};

class Autostart {
 public:
  virtual ~Autostart() = default;
  // The entries that are switched on: the user's first, then the machine's. A source that cannot
  // be read contributes nothing.
  virtual std::vector<AutostartEntry> list_entries() const = 0;
  // Where the user's own entries live (XDG: $XDG_CONFIG_HOME/autostart); empty when the system
  // keeps them elsewhere than in files.
  virtual std::filesystem::path user_folder() const { return {}; }
  // The entries of list_entries with their files; empty where entries are no files.
  virtual std::vector<AutostartFile> list_entry_files() const { return {}; }
};

}  // namespace tavro::platform
