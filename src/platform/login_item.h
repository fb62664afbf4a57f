#pragma once

#include <filesystem>
#include <memory>

#include "base/result.h"
#include "platform/environment.h"

namespace tavro::platform {

// Starting the application when the user signs in: one entry of the desktop's own list of
// programs to start (an XDG autostart file on Linux, a Run value on Windows).
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  // True when the entry exists and can be read.
  virtual bool enabled() const = 0;
  // Creates or overwrites the entry to start this program file.
  virtual Result<void> enable(const std::filesystem::path& program) = 0;
  // Removes the entry; a missing entry is fine.
  virtual Result<void> disable() = 0;
};

std::unique_ptr<LoginItem> make_login_item(const Environment& env);

}  // namespace tavro::platform
