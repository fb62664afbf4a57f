#pragma once

#include <filesystem>
#include <vector>

#include "platform/autostart.h"
#include "platform/environment.h"

namespace tavro::platform {

// XDG autostart: $XDG_CONFIG_HOME/autostart (the user's), then the autostart folders of
// $XDG_CONFIG_DIRS and of the fixed machine folders (the machine's). A file name met again in a
// later folder is the same entry and is shadowed by the earlier one, as desktops do, so a user's
// copy with Hidden=true switches a machine entry off.
class LinuxAutostart final : public Autostart {
 public:
  explicit LinuxAutostart(const Environment& env,
                          std::vector<std::filesystem::path> fixed_machine_dirs = {"/etc/xdg"});
  std::vector<AutostartEntry> list_entries() const override;
  std::filesystem::path user_folder() const override;
  std::vector<AutostartFile> list_entry_files() const override;

 private:
  const Environment& env_;
  std::vector<std::filesystem::path> fixed_machine_dirs_;
};

}  // namespace tavro::platform
