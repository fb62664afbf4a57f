#pragma once

#include <array>
#include <string_view>

namespace tavro::scan {

// Name fragments (lower case) of start-up entries that the organisation's IT or the system put
// there; such entries are never offered for switching off.
inline constexpr std::array<std::string_view, 11> IT_PATTERN = {
    "egui",  "ekrn",     "eset",          "acall",          "teams",          "msedge",
    "optima", "onedrive", "microsoftedge", "securityhealth", "windowsdefender"};

// Process names (lower case) that must never be closed.
inline constexpr std::array<std::string_view, 10> CRITICAL_PROCESSES = {
    "smss", "csrss", "lsass", "system", "msmpeng", "svchost", "wininit", "mssenses", "services", "winlogon"};

// Folder names the duplicate search never enters (exact, case-sensitive).
inline constexpr std::array<std::string_view, 5> SKIP_DIRS = {".git", ".venv", ".mypy_cache", "__pycache__",
                                                              "node_modules"};

// True when the lower-cased name contains a fragment of IT_PATTERN.
bool is_it_managed(std::string_view name);

}  // namespace tavro::scan
