#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavro {

// The whole content of a file as bytes; absent when it cannot be opened or read.
std::optional<std::string> read_file_text(const std::filesystem::path& path);

// Writes the bytes to a new file beside path and renames it into place, so that a reader sees
// the old content or the new, never a part. The file is readable by its owner only.
Result<void> write_file_atomically(const std::filesystem::path& path, const std::string& bytes);

// A "file:" address of an absolute path, as a browser writes it (everything but unreserved
// characters and "/" percent-encoded).
std::string file_uri(const std::filesystem::path& path);

}  // namespace tavro
