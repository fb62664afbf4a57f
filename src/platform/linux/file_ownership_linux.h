#pragma once

#include "platform/file_ownership.h"

namespace tavro::platform {

// Compares the entry's owner (lstat) with the effective user id.
class LinuxFileOwnership final : public FileOwnership {
 public:
  bool owned_by_user(const std::filesystem::path& path) const override;
};

}  // namespace tavro::platform
