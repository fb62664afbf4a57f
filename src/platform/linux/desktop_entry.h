#pragma once

#include <string>
#include <string_view>

namespace tavro::platform {

// The keys of a .desktop file's [Desktop Entry] group that start-up needs.
struct DesktopEntry {
  std::string name;  // Name (the untranslated one)
  std::string exec;  // Exec, escapes resolved
  bool switched_off = false;  // Hidden=true, or X-GNOME-Autostart-enabled=false
};

DesktopEntry parse_desktop_entry(std::string_view text);

}  // namespace tavro::platform
