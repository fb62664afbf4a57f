#pragma once

#include <filesystem>

#include "platform/environment.h"
#include "platform/known_folders.h"

namespace tavro::platform {

// Overrides the whole data folder (database included); every test sets it so that no test touches
// a real user's data.
inline constexpr const char* kDataDirOverride = "TAVRO_DATA_DIR";
inline constexpr const char* kAppId = "Dovrakel";

// The per-user data folder: the override when set, else "Dovrakel" in the user's local
// application data folder. Nothing is created here.
std::filesystem::path data_folder(const Environment& env, const KnownFolders& folders);

}  // namespace tavro::platform
