#pragma once

#include <array>
#include <string_view>

namespace tavro::scan {

// Name fragments (lower case) of start-up entries that the organisation's IT or the system put
// there; such entries are never offered for switching off.
inline constexpr std::array<std::string_view, 11> IT_PATTERN = {
    "egui",  "ekrn",     "eset",          "acall",          "teams",          "msedge",
    "optima", "onedrive", "microsoftedge", "securityhealth", "windowsdefender"};

// Process names (lower case) that must never be closed or stopped from Tavro, for both systems:
// the Windows ones, then the Linux floor (init and its helpers, kernel threads, display servers and
// compositors, session and login managers, D-Bus, the audio server, the password agent and the
// keyring, ssh, the package manager, and Tavro itself). Matching is by containment.
inline constexpr std::array<std::string_view, 43> CRITICAL_PROCESSES = {
    // Windows
    "smss", "csrss", "lsass", "system", "msmpeng", "svchost", "wininit", "mssenses", "services", "winlogon",
    // Linux: init, its helpers and the kernel's threads
    "init", "kthreadd", "kworker", "ksoftirqd", "rcu_", "migration/", "udevd",
    // display servers and compositors
    "xorg", "xwayland", "xvfb", "gnome-shell", "mutter", "kwin", "weston", "sway", "xfwm4",
    // session and login managers, D-Bus
    "session", "login", "gdm", "sddm", "lightdm", "dbus",
    // audio, password agent and keyring, ssh
    "pipewire", "wireplumber", "pulseaudio", "polkit", "keyring", "gpg-agent", "ssh",
    // the package manager while it runs, and Tavro itself
    "apt", "dpkg", "packagekit", "tavro"};

// Folder names the duplicate search never enters (exact, case-sensitive).
inline constexpr std::array<std::string_view, 5> SKIP_DIRS = {".git", ".venv", ".mypy_cache", "__pycache__",
                                                              "node_modules"};

// True when the lower-cased name contains a fragment of IT_PATTERN.
bool is_it_managed(std::string_view name);

}  // namespace tavro::scan
