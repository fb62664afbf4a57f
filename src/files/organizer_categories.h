#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tavro::files {

struct Category {
  std::string_view name;
  std::string_view extensions;  // blank-separated, lower case, without the dot
  std::string_view icon;
  std::string_view color;
};

// The twelve categories in their fixed order; an extension listed twice belongs to the later row.
std::span<const Category> categories();
// The category of files that match no row; never a row itself.
const Category& other_category();

// The text after the last ".", lower-cased; empty when the name has no ".".
std::string extension_of(std::string_view file_name);
// The category a file of this name belongs to.
const Category& category_of(std::string_view file_name);
// The row of this exact name (case-sensitive); null for "Other" and unknown names.
const Category* find_category(std::string_view name);

}  // namespace tavro::files
