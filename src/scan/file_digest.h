#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavro::scan {

// The MD5 digest of the file's whole content in lower-case hex, read in pieces; absent when the
// file cannot be opened or read to its end.
std::optional<std::string> md5_of_file(const std::filesystem::path& path);

}  // namespace tavro::scan
