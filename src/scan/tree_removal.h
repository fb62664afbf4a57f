#pragma once

#include <filesystem>

#include "platform/file_ownership.h"

namespace tavro::scan {

// Removes everything below the folder, going on past entries that cannot be removed. Links are
// removed, never followed. With `ownership`, entries of other users are left alone and not entered.
void remove_contents(const std::filesystem::path& folder, const platform::FileOwnership* ownership);

}  // namespace tavro::scan
