#pragma once

#include <string>
#include <variant>
#include <vector>

#include "base/json.h"
#include "files/protected_apps.h"
#include "platform/window_closer.h"

namespace tavro::files {

// What close_app found for a requested name: the windows whose program image matches.
struct CloseMatch {
  std::vector<platform::AppWindow> windows;
  std::size_t process_count = 0;
};

// The executable names a requested application name stands for (the close table's Linux
// programs, else the name itself without ".exe" and without blanks).
std::vector<std::string> close_targets(const std::string& requested);

// Closing applications gracefully. The facade adds the token for several processes.
class GuardedClose {
 public:
  GuardedClose(platform::WindowCloser* closer, const ProtectedApps& protected_apps)
      : closer_(closer), protected_(protected_apps) {}

  // A refusal ({ok false, msg}) or the matching windows.
  std::variant<Json, CloseMatch> find(const std::string& name) const;
  // Sends the close request to each window: {ok, msg}.
  Json close(const std::string& name, const std::vector<platform::AppWindow>& windows) const;

 private:
  platform::WindowCloser* closer_;
  const ProtectedApps& protected_;
};

}  // namespace tavro::files
