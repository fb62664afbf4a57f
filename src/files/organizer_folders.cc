/*
 * Looks for six standard user folders by testing candidate paths in order of preference. Every key
 * is present in the JSON it returns, with null where no candidate is a directory.
 */
#include "files/organizer_folders.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace tavro::files {

namespace fs = std::filesystem;

Json known_folders(const platform::Environment& env, const platform::KnownFolders& folders) {
  const fs::path home = env.home();
  const fs::path onedrive = env.get("OneDrive").value_or((home / "OneDrive").string());
  // An empty candidate is passed over, and so is one whose check fails, since the error goes into
  // ec instead of being thrown. With downloads() empty and home / "Downloads" present, the latter
  // is given.
  const auto first = [](const std::vector<fs::path>& candidates) -> Json {
    for (const fs::path& c : candidates) {
      std::error_code ec;
      if (!c.empty() && fs::is_directory(c, ec)) return c.string();
    }
    return nullptr;
  };
  return Json{
      {"downloads", first({folders.downloads(), home / "Downloads", onedrive / "Downloads"})},
      {"documents", first({folders.documents(), home / "Documents", onedrive / "Documents"})},
      {"desktop", first({folders.desktop(), home / "Desktop", onedrive / "\u30C7\u30B9\u30AF\u30C8\u30C3\u30D7", onedrive / "Desktop"})},
      {"pictures", first({folders.pictures(), home / "Pictures", onedrive / "Pictures"})},
      {"music", first({folders.music(), home / "Music", onedrive / "Music"})},
      {"videos", first({folders.videos(), home / "Videos", onedrive / "Videos"})},
  };
}

}  // namespace tavro::files
