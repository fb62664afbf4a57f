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

#include <cstddef>
#include <string>

#include "base/result.h"

namespace tavro::platform {

// The data folder holds the user's history, settings and logs: only its owner may enter it.
// Creates the folder with its missing parents (mode 0700); a folder that exists is narrowed to
// 0700 when it is ours. Folders made as parents keep the usual mode.
Result<void> make_private_folder(const std::filesystem::path& folder);

// Narrows a file we wrote to 0600 (files made by libraries with the usual 0644); links are left
// alone. With create, a missing file is made, empty, with 0600. False when the file is missing
// (and not created) or not ours to change.
bool make_private_file(const std::filesystem::path& file, bool create = false);

// Narrows what earlier versions left directly inside the folder: files to 0600, folders to 0700.
void make_private_contents(const std::filesystem::path& folder);

// The bytes of the regular file `name` directly inside `folder`. `name` must be a plain file name
// (no separators, not "." or ".."); a link, a FIFO, a device or a folder is refused without
// being waited on, and so is a file larger than max_bytes.
Result<std::string> read_file_inside(const std::filesystem::path& folder, const std::string& name,
                                     std::size_t max_bytes);

}  // namespace tavro::platform
