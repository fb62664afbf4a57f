#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavro::platform {

// Seconds since the epoch of the later of an entry's last access and last change (links are
// followed); absent when the entry cannot be examined.
std::optional<std::int64_t> last_use_seconds(const std::filesystem::path& path);

// The id of this process, so that lists of running programs can leave it out.
int own_process_id();

}  // namespace tavro::platform
