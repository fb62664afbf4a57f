#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tavro::platform {

// Says whether an entry below the walked folder is to be left out (and, for a folder, not
// entered). Asked only about folders and regular files, never about links.
using SkipEntry = std::function<bool(const std::filesystem::path& entry)>;

// The bytes of every regular file below the folder, recursively. Symbolic links are neither
// counted nor entered (the folder itself may be one); an entry that cannot be examined and a
// folder that cannot be listed add nothing, so the walk never fails. A file with several hard
// links counts once for every name it has in the tree.
std::int64_t regular_files_size(const std::filesystem::path& folder, const SkipEntry& skip = {});

}  // namespace tavro::platform
