#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::scan {

// The first bytes of a file, read for a cheap first comparison.
struct FileHead {
  std::string bytes;
  bool whole = false;  // the file ended within them: they are its whole content
};

// Up to `limit` bytes from the start of the file; absent when it cannot be opened or read.
std::optional<FileHead> read_head(const std::filesystem::path& path, std::size_t limit);

// The MD5 digest of the file's whole content in lower-case hex, read in pieces; absent when the
// file cannot be opened or read to its end. `known_start` is the file's first bytes when they
// have been read already: the file is then read only from there on.
std::optional<std::string> md5_of_file(const std::filesystem::path& path, std::string_view known_start = {});

// The MD5 digest of bytes in memory, in lower-case hex.
std::optional<std::string> md5_of_bytes(std::string_view bytes);

}  // namespace tavro::scan
