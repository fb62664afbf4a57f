#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "base/json.h"
#include "platform/autostart.h"
#include "platform/clock.h"

namespace tavro::files {

// Switching start-up programs off and on again with a backup that makes the switch reversible.
// A user entry's file is moved into the backup folder and put back byte for byte; a machine
// entry is switched off by a user file of the same name with Hidden=true, and on again by
// removing that file. The record of what is switched off is "startup-disabled.json" in the logs
// folder. Switches are serialised, so no record is lost.
class StartupSwitch {
 public:
  StartupSwitch(const platform::Autostart& autostart, const platform::Clock& clock, std::filesystem::path logs_folder,
                std::filesystem::path backup_folder)
      : autostart_(autostart), clock_(clock), record_file_(logs_folder / "startup-disabled.json"),
        backup_folder_(std::move(backup_folder)) {}

  Json disable_startup(const std::string& name);  // {ok, msg}
  Json enable_startup(const std::string& name);   // {ok, msg}
  Json list_disabled_startup() const;             // {items}

  // The entries that are switched on, with their lock state, for the Startup page.
  Json list_entries() const;

 private:
  Json load_record() const;
  void write_record(const Json& record) const;

  const platform::Autostart& autostart_;
  const platform::Clock& clock_;
  std::filesystem::path record_file_;
  std::filesystem::path backup_folder_;
  mutable std::mutex mutex_;
};

}  // namespace tavro::files
