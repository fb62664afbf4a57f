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

// The digest of the file's whole content in lower-case hex, read in pieces; absent when the file
// cannot be opened or read to its end. `known_start` is the file's first bytes when they have
// been read already: the file is then read only from there on. The digest only tells equal
// contents apart and is never shown; SHA-1 is used because, with the processor's SHA
// instructions, it hashes more than twice as fast as MD5, which the duplicate search spends most
// of its time on.
std::optional<std::string> content_digest_of_file(const std::filesystem::path& path,
                                                  std::string_view known_start = {});

// The same digest of bytes in memory.
std::optional<std::string> content_digest_of_bytes(std::string_view bytes);

}  // namespace tavro::scan
