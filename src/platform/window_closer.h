#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/result.h"

namespace tavro::platform {

// A visible top-level window and the program it belongs to.
struct AppWindow {
  std::uint64_t id = 0;
  int pid = 0;
  std::filesystem::path image;  // the program's executable file; empty when unreadable
};

// Closing windows the way the user would: the window's program is asked to close and decides
// itself (it may ask to save). Nothing is ever killed.
class WindowCloser {
 public:
  virtual ~WindowCloser() = default;
  // The visible top-level windows; fails with a message for the user when this desktop does not
  // let other programs see or close its windows.
  virtual Result<std::vector<AppWindow>> list_windows() const = 0;
  // Asks the window to close; does not wait.
  virtual Result<void> close_window(std::uint64_t id) = 0;
};

}  // namespace tavro::platform
