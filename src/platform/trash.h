#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavro::platform {

// One entry waiting in the trash.
struct TrashItem {
  std::filesystem::path trashed;   // where it waits now
  std::filesystem::path original;  // where it came from
  std::string deleted_at;          // "YYYY-MM-DDThh:mm:ss", local time
  std::int64_t size = 0;           // bytes of its regular files
};

// The desktop's trash (the freedesktop Trash on Linux: the home trash and one per volume).
class Trash {
 public:
  virtual ~Trash() = default;
  // Moves the file into the trash of its volume; the place it waits at.
  virtual Result<std::filesystem::path> move_to_trash(const std::filesystem::path& file) = 0;
  // Every item of every trash the user has, home trash first.
  virtual std::vector<TrashItem> list() const = 0;
  // Puts a trashed item back where it came from; refused when something is there now.
  virtual Result<std::filesystem::path> restore(const std::filesystem::path& trashed) = 0;
  // Removes everything in every trash for good; the number of items removed.
  virtual Result<std::int64_t> empty() = 0;
};

}  // namespace tavro::platform

namespace tavro::platform {
class Environment;
class Clock;
// The system's trash for the user of `env`.
std::unique_ptr<Trash> make_trash(const Environment& env, const Clock& clock);
}  // namespace tavro::platform
