#pragma once

#include <filesystem>
#include <vector>

#include "base/result.h"
#include "launcher/raster.h"

namespace tavro::launcher {

// The application's icon, drawn at four times the edge length and reduced: a dark rounded
// tile with a teal ring open at the bottom, a pulse line ending in a white dot, and a soft glow.
Image draw_icon(int size);

// The tray image: the icon at 64 × 64.
Image make_icon();

inline constexpr int ICON_SIZES[] = {16, 32, 48, 64, 128, 256};

struct IconFiles {
  std::filesystem::path ico;              // app_icon.ico in the data folder
  std::vector<std::filesystem::path> png;  // one per size, in the icon theme's folders
};

// Writes "app_icon.ico" into data_folder and tavro.png into
// icon_base/hicolor/<n>x<n>/apps for every size — each only when it does not exist yet (an
// icon is never redrawn). All sizes are reduced from one drawing at 256. Failures to write are
// reported; files already there are kept as they are.
Result<IconFiles> make_ico_file(const std::filesystem::path& data_folder, const std::filesystem::path& icon_base);

}  // namespace tavro::launcher
