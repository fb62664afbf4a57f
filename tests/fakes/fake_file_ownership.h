#pragma once

#include <filesystem>
#include <set>

#include "platform/file_ownership.h"

namespace tavro::fakes {

// Everything belongs to the user except the paths listed as foreign.
class FakeFileOwnership final : public platform::FileOwnership {
 public:
  std::set<std::filesystem::path> foreign;
  bool owned_by_user(const std::filesystem::path& path) const override { return !foreign.contains(path); }
};

}  // namespace tavro::fakes
