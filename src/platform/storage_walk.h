#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace tavro::platform {

// Which folders a storage walk leaves out, judged by name alone (no call per entry).
struct WalkPruning {
  bool hidden_folders = true;                 // names beginning with "."
  std::vector<std::string_view> folder_names;  // lower-cased names never entered
  // Stop once the total passes this many bytes (checked after each folder's files); 0: never.
  std::int64_t stop_above = 0;
};

// Called for every regular file met: its name and size.
using FileVisit = std::function<void(std::string_view name, std::int64_t size)>;

// Walks the folder by directory handle: links are neither entered nor counted, unreadable
// entries are skipped. Returns the bytes of the regular files below it.
std::int64_t walk_storage(const std::filesystem::path& folder, const WalkPruning& pruning, const FileVisit& visit = {});

// The size the entry itself takes as the file system reports it (a folder's own entry, not its
// content; a link's own size); -1 when it cannot be read.
std::int64_t entry_size(const std::filesystem::path& entry);

}  // namespace tavro::platform
