#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavro::platform {

// Why a program could not be started. A caller that tries alternatives moves on when the program
// does not exist and reports anything else.
struct LaunchError {
  bool not_found = false;  // no such program, or no default handler to hand a URI to
  std::string message;
};

using LaunchResult = std::expected<void, LaunchError>;

// An application entry of the desktop's menus (a .desktop file on Linux).
struct DesktopApp {
  std::string name;               // the entry's display name
  std::vector<std::string> exec;  // its command as a program and arguments, placeholders removed
  std::filesystem::path path;     // the entry file
};

// Starting programs with windows of their own: never waited for, never through a shell.
class AppLaunch {
 public:
  virtual ~AppLaunch() = default;
  // Starts program with exactly these arguments, detached from us, output discarded. A program
  // without a "/" is looked up on PATH.
  virtual LaunchResult start_detached(const std::string& program, const std::vector<std::string>& args) = 0;
  // Hands a URL or URI ("spotify:", "https://…") to the desktop's default handler.
  virtual LaunchResult open_uri(const std::string& uri) = 0;
  // Shows the file selected in its folder in the desktop's file manager (or opens the folder
  // when the desktop cannot select an item). The path is handed over as data, never as a command.
  virtual LaunchResult show_in_folder(const std::filesystem::path& path) = 0;
  // Starts the application of a menu entry as the desktop would.
  virtual LaunchResult open_desktop_app(const DesktopApp& app) = 0;
  // The visible application entries: the user's first, then the system's, each in path order.
  virtual std::vector<DesktopApp> list_desktop_apps() const = 0;
  // The executable file that PATH resolves the bare name to (absent for names with a "/").
  virtual std::optional<std::filesystem::path> find_on_path(const std::string& name) const = 0;
};

}  // namespace tavro::platform
