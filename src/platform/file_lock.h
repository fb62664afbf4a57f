#pragma once

#include <filesystem>
#include <memory>

#include "base/result.h"

namespace tavro::platform {

// An exclusive lock on a file, held until the object goes away. Processes that take the same
// file exclude each other, and so do two takers within one process; the lock ends with the
// process that holds it, so a crash never leaves it behind.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// Takes the lock without waiting: null when another taker holds it, a failure when the file
// cannot be created or locked at all.
Result<std::unique_ptr<FileLock>> try_lock_file(const std::filesystem::path& file);

}  // namespace tavro::platform
