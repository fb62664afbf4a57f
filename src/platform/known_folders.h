#pragma once

#include <filesystem>

namespace tavro::platform {

// The user's well-known folders. Each is where the desktop says it is; a folder may not exist.
class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  virtual std::filesystem::path downloads() const = 0;
  virtual std::filesystem::path documents() const = 0;
  virtual std::filesystem::path desktop() const = 0;
  virtual std::filesystem::path pictures() const = 0;
  virtual std::filesystem::path videos() const = 0;
  virtual std::filesystem::path music() const = 0;
  // The user's temporary folder.
  virtual std::filesystem::path temp() const = 0;
  // Where per-user application data lives (LOCALAPPDATA on Windows, XDG_DATA_HOME on Linux).
  virtual std::filesystem::path local_app_data() const = 0;
};

}  // namespace tavro::platform
