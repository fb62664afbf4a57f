#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform {

// Says whether an entry below the walked folder is to be left out (and, for a folder, not
// entered). Asked only about folders and regular files, never about links, always on the
// calling thread.
using SkipEntry = std::function<bool(const std::filesystem::path& entry)>;

// The bytes of every regular file below the folder, recursively. Symbolic links are neither
// counted nor entered (the folder itself may be one); an entry that cannot be examined and a
// folder that cannot be listed add nothing, so the walk never fails. A file with several hard
// links counts once for every name it has in the tree. Without `skip` the folders are listed
// by several threads.
std::int64_t regular_files_size(const std::filesystem::path& folder, const SkipEntry& skip = {});

// A regular file of a listed folder: its name and size.
struct ListedFile {
  std::string name;
  std::int64_t size = 0;
};

struct FileWalkOptions {
  // Folders (by name) that are neither entered nor listed.
  std::function<bool(std::string_view name)> skip_folder;
  // Folders are listed by several threads and visited in order afterwards.
  bool parallel = false;
  // A parallel walk lists no further folders once it has listed this many files of at least
  // `counted_size` bytes; the visits then go on in order, listing on the calling thread whatever
  // comes before the visit that ends the walk and was not listed yet.
  std::size_t enough_files = SIZE_MAX;
  std::int64_t counted_size = 0;
};

// Called for each folder with its regular files in listing order; returning false ends the
// walk after this folder.
using FolderVisit = std::function<bool(const std::filesystem::path& folder, const std::vector<ListedFile>& files)>;

// Visits the folder and every folder below it top-down in listing order: a folder, then the
// whole tree of its first subfolder, then the next. Symbolic links are neither reported nor
// entered (the folder itself may be one); what cannot be listed or examined is left out.
void walk_files(const std::filesystem::path& folder, const FileWalkOptions& options, const FolderVisit& visit);

// The names of one folder's subfolders and regular files, in listing order. Their kinds come
// from the listing (a status call only where the file system leaves a kind out), so a folder of
// many files costs no call per file; links and entries of other kinds are left out.
struct FolderNames {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

// False when the folder cannot be opened. With `follow_link` false a folder that is a link is
// not opened either, so a folder swapped for a link after it was listed is not walked into.
bool list_folder_names(const std::filesystem::path& folder, bool follow_link, FolderNames& out);

}  // namespace tavro::platform
