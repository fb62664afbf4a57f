#pragma once

#include <filesystem>
#include <string>

namespace tavro::platform {

// How the running program is installed, as far as updating it goes.
struct Installation {
  std::filesystem::path executable;  // links resolved; empty when unknown
  bool development = false;          // started from the folder it was built in
  bool self_updatable = false;       // a build of the user's own that the user may replace
  std::string refusal;               // why it cannot update itself, when it cannot
};

// A development run is one started from inside a CMake build folder; a build the user owns in
// a folder the user can write (a single file such as an AppImage, or an install below the home
// folder) can replace itself; anything else belongs to the system's package manager.
Installation describe_installation(const std::filesystem::path& executable);

}  // namespace tavro::platform
