/*
 * Closes an application's windows in two steps: find turns a requested name into the matching
 * windows or a refusal, and close sends each of those windows a close request. The name is first
 * mapped to program file names, which are then compared with the file name of each window's
 * program. Protection is checked only in find, so the windows given to close must come from there.
 */
#include "files/guarded_close.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/text.h"
#include "files/guarded_result.h"

namespace tavro::files {

namespace {

// Requested names and the Linux programs that play the part of the Windows ones.
const std::map<std::string, std::vector<std::string>>& close_table() {
  // Keys and program names must be lower case, since the request and the window's image are both
  // lower-cased before comparing. Keys may share programs: "word" and "excel" both give
  // soffice.bin, so either request matches the same windows.
  static const std::map<std::string, std::vector<std::string>> TABLE = {
      {"chrome", {"chrome", "google-chrome"}},
      {"google chrome", {"chrome", "google-chrome"}},
      {"firefox", {"firefox", "firefox-esr", "firefox-bin"}},
      {"teams", {"teams", "teams-for-linux"}},
      {"microsoft teams", {"teams", "teams-for-linux"}},
      {"notepad", {"gedit", "gnome-text-editor", "mousepad", "kate", "xed", "pluma"}},
      {"notepad++", {"notepad-plus-plus", "notepadqq"}},
      {"calc", {"gnome-calculator", "kcalc", "galculator", "mate-calc"}},
      {"calculator", {"gnome-calculator", "kcalc", "galculator", "mate-calc"}},
      {"outlook", {"thunderbird", "evolution"}},
      {"word", {"soffice.bin", "oosplash"}},
      {"microsoft word", {"soffice.bin", "oosplash"}},
      {"excel", {"soffice.bin", "oosplash"}},
      {"microsoft excel", {"soffice.bin", "oosplash"}},
      {"powerpoint", {"soffice.bin", "oosplash"}},
      {"spotify", {"spotify"}},
      {"slack", {"slack"}},
      {"discord", {"discord", "discord-canary"}},
      {"zoom", {"zoom"}},
      {"vscode", {"code", "codium"}},
      {"vs code", {"code", "codium"}},
      {"visual studio code", {"code", "codium"}},
      {"terminal", {"gnome-terminal-server", "konsole", "xfce4-terminal", "xterm", "kgx"}},
      {"windows terminal", {"gnome-terminal-server", "konsole", "xfce4-terminal", "xterm", "kgx"}},
      {"paint", {"pinta", "kolourpaint", "gimp"}},
      {"snipping tool", {"gnome-screenshot", "spectacle", "flameshot"}},
  };
  return TABLE;
}

}  // namespace

std::vector<std::string> close_targets(const std::string& requested) {
  const std::string n = ascii_lower(trim(requested));
  // The table is tried before ".exe" is cut off, so "chrome" gives two programs while "chrome.exe"
  // misses the table and gives just "chrome".
  if (auto it = close_table().find(n); it != close_table().end()) return it->second;
  std::string target = n;
  if (target.ends_with(".exe")) target.resize(target.size() - 4);
  else target.erase(std::remove(target.begin(), target.end(), ' '), target.end());
  return {target};
}

std::variant<Json, CloseMatch> GuardedClose::find(const std::string& name) const {
  // The name is trimmed and lower-cased as in close_targets. A check that fails refuses the
  // request instead of treating the name as unprotected.
  auto guarded = protected_.is_protected(ascii_lower(trim(name)));
  if (!guarded) return msg_result(false, "Error: " + guarded.error().message);
  if (*guarded) return msg_result(false, "**" + name + "** is a protected process — it cannot be closed from here.");
  if (!closer_) return msg_result(false, "Can't close windows on this desktop: no window system is available to Tavro.");
  auto windows = closer_->list_windows();
  if (!windows) return msg_result(false, windows.error().message);
  const std::vector<std::string> targets = close_targets(name);
  CloseMatch match;
  std::set<int> pids;
  for (const platform::AppWindow& w : *windows) {
    const std::string image = ascii_lower(w.image.filename().string());
    if (image.empty() || std::find(targets.begin(), targets.end(), image) == targets.end()) continue;
    // A protected program is never closed, whatever name it was asked for by.
    auto image_guarded = protected_.is_protected(image);
    // The requested name can pass the first check while a program it maps to is protected. One
    // such window refuses the whole request, and the matches collected so far are dropped.
    if (image_guarded && *image_guarded)
      return msg_result(false, "**" + name + "** is a protected process — it cannot be closed from here.");
    match.windows.push_back(w);
    // A process can own several windows, so each pid counts once: windows of pids 40, 40 and 41
    // give a process_count of 2.
    pids.insert(w.pid);
  }
  match.process_count = pids.size();
  if (match.windows.empty()) return msg_result(false, "No visible windows found for **" + name + "**. It may not be running.");
  return match;
}

Json GuardedClose::close(const std::string& name, const std::vector<platform::AppWindow>& windows) const {
  if (!closer_) return msg_result(false, "Can't close windows on this desktop: no window system is available to Tavro.");
  std::size_t sent = 0;
  for (const platform::AppWindow& w : windows)
    if (closer_->close_window(w.id)) ++sent;  // a window closed meanwhile just does not count
  // This counts requests that went through, not windows that have gone; when none did, the answer
  // is still ok, with "0 windows" in its text.
  if (sent == 1) return msg_result(true, "Sent close signal to 1 window of **" + name + "**.");
  return msg_result(true, "Sent close signal to " + std::to_string(sent) + " windows of **" + name + "**.");
}

}  // namespace tavro::files
