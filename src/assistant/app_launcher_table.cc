// The applications the chat opens by name, with the programs that play their part on a Linux
// desktop. Alternatives are tried in order; the first one installed starts. The protocol entries
// go to the default URL handler, which the installed client registers.
#include "assistant/app_launcher.h"

namespace tavro::assistant {

namespace {

// Keeps the rows below short. The first string is the program looked up on PATH, and the rest are
// handed to it unchanged as arguments. The list must hold at least one string, because
// start_target calls argv.front() without a check. With needs left empty, start_target makes no
// second lookup.
LaunchProgram p(std::initializer_list<std::string> argv, std::string needs = {}) {
  return LaunchProgram{std::vector<std::string>(argv), std::move(needs)};
}

// Copied into two targets, Command Prompt and Windows Terminal, which therefore open the same
// program. The list must stay above APP_TARGETS: objects in one source file are initialized in the
// order of their definitions, and APP_TARGETS reads this one while it is built. On Debian-based
// systems x-terminal-emulator is the name of the default terminal, so the configured choice comes
// before the named ones.
const std::vector<LaunchProgram> TERMINALS{p({"x-terminal-emulator"}), p({"gnome-terminal"}), p({"konsole"}),
                                           p({"xfce4-terminal"}),      p({"mate-terminal"}),  p({"lxterminal"}),
                                           p({"xterm"})};

// Each terminal has its own switch in front of the command to run (-e, -- or -x), so these rows
// cannot be derived from TERMINALS.
std::vector<LaunchProgram> terminal_running(const std::string& program) {
  // The program appears twice in each row, as an argument and as needs, so a row counts only when
  // both the terminal and the program are on PATH. With just konsole and pwsh installed, the first
  // two rows are skipped and "konsole -e pwsh" starts. Without pwsh no row qualifies and
  // start_target reports kMissing.
  return {p({"x-terminal-emulator", "-e", program}, program), p({"gnome-terminal", "--", program}, program),
          p({"konsole", "-e", program}, program), p({"xfce4-terminal", "-x", program}, program),
          p({"xterm", "-e", program}, program)};
}

}  // namespace

// APP_LAUNCH refers to these rows by position, so the number behind each row is part of the
// contract: a row inserted in the middle shifts the later ones and makes their aliases open the
// wrong application. Add new rows at the end. Within a row the order is a preference: with gedit
// and kwrite both installed, Notepad starts gedit. A row with a URI leaves its programs empty, as
// start_target does not look at them. The reply shows the label even if the program has another
// name.
const std::vector<LaunchTarget> APP_TARGETS{
    {"Microsoft Edge", {p({"microsoft-edge"}), p({"microsoft-edge-stable"})}},                   // 0
    {"Google Chrome", {p({"google-chrome"}), p({"google-chrome-stable"})}},                       // 1
    {"Firefox", {p({"firefox"}), p({"firefox-esr"})}},                                            // 2
    {"VS Code", {p({"code"}), p({"code-oss"}), p({"codium"})}},                                   // 3
    {"Notepad", {p({"gnome-text-editor"}), p({"gedit"}), p({"kwrite"}), p({"mousepad"}), p({"xed"}),
                 p({"pluma"}), p({"featherpad"}), p({"leafpad"})}},                               // 4
    {"Notepad++", {p({"notepad-plus-plus"}), p({"notepadqq"})}},                                  // 5
    {"Calculator", {p({"gnome-calculator"}), p({"kcalc"}), p({"galculator"}), p({"mate-calc"}),
                    p({"qalculate-gtk"}), p({"xcalc"})}},                                         // 6
    {"File Explorer", {p({"nautilus"}), p({"dolphin"}), p({"thunar"}), p({"nemo"}), p({"caja"}),
                       p({"pcmanfm"}), p({"pcmanfm-qt"})}},                                       // 7
    {"Task Manager", {p({"gnome-system-monitor"}), p({"plasma-systemmonitor"}), p({"ksysguard"}),
                      p({"xfce4-taskmanager"}), p({"mate-system-monitor"}), p({"lxtask"})}},      // 8
    {"Command Prompt", TERMINALS},                                                                // 9
    {"PowerShell", terminal_running("pwsh")},                                                     // 10
    {"Paint", {p({"pinta"}), p({"kolourpaint"}), p({"drawing"}), p({"mtpaint"})}},                // 11
    {"Snipping Tool", {p({"gnome-screenshot", "--interactive"}), p({"spectacle"}), p({"flameshot", "gui"}),
                       p({"xfce4-screenshooter"}), p({"mate-screenshot", "--interactive"})}},     // 12
    {"Microsoft Teams", {}, "msteams:"},                                                          // 13
    {"Outlook", {p({"thunderbird"}), p({"evolution"}), p({"geary"})}},                            // 14
    {"Microsoft Word", {p({"libreoffice", "--writer"}), p({"lowriter"}), p({"abiword"})}},        // 15
    {"Microsoft Excel", {p({"libreoffice", "--calc"}), p({"localc"}), p({"gnumeric"})}},          // 16
    {"PowerPoint", {p({"libreoffice", "--impress"}), p({"loimpress"})}},                          // 17
    {"Windows Settings", {p({"gnome-control-center"}), p({"systemsettings"}), p({"xfce4-settings-manager"}),
                          p({"cinnamon-settings"}), p({"mate-control-center"}), p({"lxqt-config"})}},  // 18
    {"Spotify", {}, "spotify:"},                                                                  // 19
    {"Slack", {}, "slack:"},                                                                      // 20
    {"Discord", {}, "discord:"},                                                                  // 21
    {"Zoom", {}, "zoommtg:"},                                                                     // 22
    {"Steam", {}, "steam:"},                                                                      // 23
    {"Notion", {}, "notion:"},                                                                    // 24
    {"Figma", {}, "figma:"},                                                                      // 25
    {"Windows Terminal", TERMINALS},                                                              // 26
    {"Clock", {p({"gnome-clocks"}), p({"kclock"})}},                                              // 27
    {"Maps", {p({"gnome-maps"}), p({"marble"})}},                                                 // 28
    {"Weather", {p({"gnome-weather"}), p({"kweather"})}},                                         // 29
    {"Microsoft Store", {p({"gnome-software"}), p({"plasma-discover"}), p({"mintinstall"})}},     // 30
};

// Order matters to the second pass of resolve_app, which takes the first alias containing the name
// or contained in it: "windows" opens the settings because "windows settings" stands before
// "windows terminal". Aliases must be lower-case and trimmed, like the key they are compared with,
// and each index must exist in APP_TARGETS, since the lookup does not check it. APP_ALIAS_COUNT
// has to match the list: extra pairs do not compile, while a count too high leaves entries with an
// empty alias, which is contained in any name, and target 0.
const std::array<AppAlias, APP_ALIAS_COUNT> APP_LAUNCH{{
    {"edge", 0},           {"microsoft edge", 0},   {"chrome", 1},           {"google chrome", 1},
    {"firefox", 2},        {"vscode", 3},           {"vs code", 3},          {"visual studio code", 3},
    {"notepad", 4},        {"notepad++", 5},        {"calculator", 6},       {"calc", 6},
    {"explorer", 7},       {"file explorer", 7},    {"task manager", 8},     {"taskmgr", 8},
    {"cmd", 9},            {"command prompt", 9},   {"powershell", 10},      {"paint", 11},
    {"snipping tool", 12}, {"teams", 13},           {"microsoft teams", 13}, {"outlook", 14},
    {"word", 15},          {"microsoft word", 15},  {"excel", 16},           {"microsoft excel", 16},
    {"powerpoint", 17},    {"settings", 18},        {"windows settings", 18}, {"spotify", 19},
    {"slack", 20},         {"discord", 21},         {"zoom", 22},            {"steam", 23},
    {"notion", 24},        {"figma", 25},           {"terminal", 26},        {"windows terminal", 26},
    {"snip", 12},          {"clock", 27},           {"maps", 28},            {"weather", 29},
    {"store", 30},         {"microsoft store", 30},
}};

}  // namespace tavro::assistant
