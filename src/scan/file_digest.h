#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::scan {

// The first bytes of a file, read for a cheap first comparison.
struct FileHead {
  std::string bytes;
  bool whole = false;  // the file ended within them: they are its whole content
};

// Up to `limit` bytes from the start of the file; absent when it cannot be opened or read.
std::optional<FileHead> read_head(const std::filesystem::path& path, std::size_t limit);

// A 128-bit key of the file's whole content (XXH3, 16 raw bytes), read in pieces; absent when the
// file cannot be opened or read to its end. `known_start` is the file's first bytes when they
// have been read already: the file is then read only from there on. Equal keys only make two
// files worth comparing byte by byte (same_content): a fast hash is not proof, and two files
// are only ever called duplicates once their bytes have been compared.
std::optional<std::string> content_key_of_file(const std::filesystem::path& path, std::string_view known_start = {});

// The same key of bytes in memory.
std::string content_key_of_bytes(std::string_view bytes);

enum class Sameness { same, different, first_unreadable, second_unreadable };

// Compares two files of the same size byte by byte from offset `skip` on (the bytes before it
// are known to be equal), in pieces, stopping at the first difference: to their ends, or the
// next `length` bytes only (files that end before are different).
Sameness same_content(const std::filesystem::path& first, const std::filesystem::path& second, std::size_t skip,
                      std::size_t length = SIZE_MAX);

// The same comparison of several files with one first file, which is read once for them all:
// one verdict per file of `others`, in their order (all first_unreadable when the first fails).
std::vector<Sameness> same_content_as(const std::filesystem::path& first,
                                      std::span<const std::filesystem::path* const> others, std::size_t skip,
                                      std::size_t length = SIZE_MAX);

}  // namespace tavro::scan
