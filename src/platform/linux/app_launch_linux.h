#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/app_launch.h"
#include "platform/environment.h"

namespace tavro::platform {

// Programs are started with posix_spawn in a session of their own (setsid), standard streams on
// /dev/null, no shell. URIs go to xdg-open, else `gio open`, as one argument. Menu entries are
// the .desktop files below $XDG_DATA_HOME/applications, then $XDG_DATA_DIRS/*/applications; a
// desktop-file id met again later is shadowed by the earlier file, so a user's copy with
// Hidden=true removes a system entry.
class LinuxAppLaunch final : public AppLaunch {
 public:
  explicit LinuxAppLaunch(const Environment& env);
  LaunchResult start_detached(const std::string& program, const std::vector<std::string>& args) override;
  LaunchResult open_uri(const std::string& uri) override;
  // org.freedesktop.FileManager1.ShowItems through dbus-send when a session bus is known, else
  // the containing folder through open_uri.
  LaunchResult show_in_folder(const std::filesystem::path& path) override;
  LaunchResult open_desktop_app(const DesktopApp& app) override;
  std::vector<DesktopApp> list_desktop_apps() const override;
  std::optional<std::filesystem::path> find_on_path(const std::string& name) const override;

 private:
  const Environment& env_;
};

// An Exec value (string escapes already resolved) as a program and its arguments: quoting as the
// desktop-entry rules say, field codes (%f %U %i %c %k …) removed, "%%" kept as "%".
std::vector<std::string> split_exec(std::string_view exec);

// A "file://" address of an absolute path with every byte but unreserved ones and "/"
// percent-encoded, so that it holds no comma, quote or space.
std::string file_address(const std::filesystem::path& path);

}  // namespace tavro::platform
