#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

// The whole content of a file as bytes; absent when it cannot be opened or read.
std::optional<std::string> read_file_text(const std::filesystem::path& path);

// A "file:" address of an absolute path, as a browser writes it (everything but unreserved
// characters and "/" percent-encoded).
std::string file_uri(const std::filesystem::path& path);

}  // namespace tavro
