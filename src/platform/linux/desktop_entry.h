#pragma once

#include <string>
#include <string_view>

namespace tavro::platform {

// The keys of a .desktop file's [Desktop Entry] group that start-up and the app launcher need.
struct DesktopEntry {
  std::string name;  // Name (the untranslated one)
  std::string exec;  // Exec, escapes resolved
  std::string type;  // Type ("Application", "Link", "Directory")
  bool switched_off = false;  // Hidden=true, or X-GNOME-Autostart-enabled=false
  bool hidden = false;        // Hidden=true: the entry counts as deleted
  bool no_display = false;    // NoDisplay=true: kept out of the menus
};

DesktopEntry parse_desktop_entry(std::string_view text);

}  // namespace tavro::platform
