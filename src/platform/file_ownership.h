#pragma once

#include <filesystem>

namespace tavro::platform {

// Whether an entry belongs to the user we run as, so that shared folders (the system's temp
// folder) are measured and emptied only of the user's own entries.
class FileOwnership {
 public:
  virtual ~FileOwnership() = default;
  // The entry itself (a link is not followed); false when it cannot be examined.
  virtual bool owned_by_user(const std::filesystem::path& path) const = 0;
};

}  // namespace tavro::platform
