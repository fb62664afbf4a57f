/*
 * Reads the text of a .desktop file line by line into a DesktopEntry, keeping a few keys of its
 * main group and resolving escapes in the name and the command. Malformed lines are skipped, so
 * parsing has no failure result: text without usable keys gives an entry with default values.
 */
#include "platform/linux/desktop_entry.h"

#include "base/text.h"

namespace tavro::platform {

namespace {

// The escapes a desktop-file string value may hold: \s \n \t \r \\.
std::string unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    switch (c) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps its backslash, so \x stays \x.
      default: out += '\\'; out += c;
    }
  }
  return out;
}

}  // namespace

DesktopEntry parse_desktop_entry(std::string_view text) {
  DesktopEntry entry;
  bool in_main_group = false;
  for (const std::string& raw : split(text, "\n")) {
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Another group's header turns collecting off, so the Name and Exec of an action group can't
      // overwrite the entry's own.
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    // Only the first equals sign separates: Exec=env A=1 app gives the value "env A=1 app".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    if (key == "Name") {
      // Unescaping after the trim lets a leading \s survive as a real space.
      entry.name = unescape(value);
    } else if (key == "Exec") {
      entry.exec = unescape(value);
    } else if (key == "Type") {
      entry.type = value;
    } else if (key == "NoDisplay" && value == "true") {
      entry.no_display = true;
    } else if (key == "Hidden" && value == "true") {
      entry.switched_off = true;
      entry.hidden = true;
    } else if (key == "X-GNOME-Autostart-enabled" && value == "false") {
      entry.switched_off = true;
    }
  }
  return entry;
}

}  // namespace tavro::platform
