#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_launch.h"

namespace tavro::assistant {

// One way to start an application: a program with fixed arguments, usable when the program is on
// PATH (and so is `needs`, a program it runs in turn).
struct LaunchProgram {
  std::vector<std::string> argv;
  std::string needs = {};
};

// What a whitelist entry starts: the first of the programs that exists, or a URI for the
// desktop's default handler.
struct LaunchTarget {
  std::string label;
  std::vector<LaunchProgram> programs;
  std::string uri = {};
};

struct AppAlias {
  std::string_view alias;
  std::size_t target;  // index into APP_TARGETS
};

inline constexpr std::size_t APP_ALIAS_COUNT = 46;
// The applications, in the order of their first alias; the labels are the ones the user sees.
extern const std::vector<LaunchTarget> APP_TARGETS;
// The lower-case aliases, in the order the lookup walks them.
extern const std::array<AppAlias, APP_ALIAS_COUNT> APP_LAUNCH;

// The whitelist entry of a name: an exact alias, else (for names of 4 characters or more) the
// first alias contained in the name or containing it.
const LaunchTarget* resolve_app(std::string_view name);

// How well a menu entry's lower-cased name fits the lower-cased request; 0 or less never fits.
int score_desktop_app(std::string_view stem, std::string_view low);

struct LaunchReply {
  std::string text;
  bool ok = false;
};

// Starts the named application without waiting: the whitelist, then PATH, then the desktop's
// menu entries. The user's words only select an entry, a program PATH resolves or a menu entry;
// they never become an argument.
LaunchReply find_and_launch(platform::AppLaunch& launch, std::string_view name);

}  // namespace tavro::assistant
