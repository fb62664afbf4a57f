#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file_ownership.h"

namespace tavro::scan {

// "1.0 GB", "500 MB", "1 KB", "1023 B" (1 KB = 1024 bytes, ties to even).
std::string fmt_size(std::int64_t bytes);

// The bytes of every regular file below the folder. Symbolic links are neither counted nor
// entered; what cannot be read adds nothing, so the walk never fails. A file with several hard
// links is counted once for every name it has in the tree.
std::int64_t dir_size(const std::filesystem::path& folder);

// As dir_size, but only entries owned by the user are counted or entered (shared temp folders).
std::int64_t owned_dir_size(const std::filesystem::path& folder, const platform::FileOwnership& ownership);

}  // namespace tavro::scan
