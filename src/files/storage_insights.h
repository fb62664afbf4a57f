#pragma once

#include <filesystem>
#include <string>

#include "base/json.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/known_folders.h"

namespace tavro::files {

// One file-type category: its name, colour and extensions (lower case, with the dot).
struct TypeCategory {
  const char* name;
  const char* color;
  std::vector<std::string_view> extensions;
};
const std::vector<TypeCategory>& TYPE_CATEGORIES();  // "Other" last

// Read-only views of where the room goes: sub-folder sizes for the treemap, files by type, the
// age of the Downloads items. Hidden folders are pruned everywhere.
class StorageInsights {
 public:
  StorageInsights(const platform::Environment& env, const platform::KnownFolders& folders, const platform::Clock& clock)
      : env_(env), folders_(folders), clock_(clock) {}

  Json get_folder_sizes(const std::string& path) const;
  Json get_file_type_breakdown() const;
  Json get_downloads_aging() const;

 private:
  const platform::Environment& env_;
  const platform::KnownFolders& folders_;
  const platform::Clock& clock_;
};

// The category of a file name: by its last extension, lower-cased.
const TypeCategory& type_category_of(std::string_view name);

}  // namespace tavro::files
