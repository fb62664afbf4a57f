/*
 * Sorts file names into categories by extension, using a fixed table that is turned into a lookup
 * map on first use. category_of lower-cases the text after the last dot and looks it up, falling
 * back to OTHER; find_category searches the table by category name instead. The references and
 * pointers handed out lead to constants, so they stay valid for the whole run.
 */
#include "files/organizer_categories.h"

#include <array>
#include <unordered_map>

#include "base/text.h"

namespace tavro::files {

namespace {

// Extensions are written in lower case, without the dot and with single blanks between them,
// because they are split at blanks and compared with lower-cased text.
constexpr std::array<Category, 12> CATEGORIES = {{
    {"Documents", "md doc log odt pdf rtf tex txt docx epub pages", "\U0001F4C4", "#3B82F6"},
    {"Spreadsheets", "csv ods tsv xls xlsx numbers", "\U0001F4CA", "#34D399"},
    {"Presentations", "key odp ppt pptx", "\U0001F4FD\uFE0F", "#F97316"},
    {"Images", "bmp cr2 gif ico jpg nef png raw svg tif heic heif jpeg tiff webp", "\U0001F5BC\uFE0F", "#A78BFA"},
    {"Videos", "3gp avi flv m4v mkv mov mp4 mpg wmv mpeg webm", "\U0001F3AC", "#EC4899"},
    {"Audio", "aac m4a mid mp3 ogg wav wma flac midi opus", "\U0001F3B5", "#F472B6"},
    {"Archives", "7z gz xz bz2 cab dmg iso rar tar zip", "\U0001F4E6", "#FBBF24"},
    {"Installers", "exe msi appx msix", "\U0001F4BF", "#FB923C"},
    {"Code",
     "c h r go js kt py rb rs sh ts bat cpp css hpp jsx php ps1 sql tsx vue dart html java scss swift svelte",
     "\U0001F4BB", "#2DD4BF"},
    {"Data",
     "db cfg env ini sql xml yml conf json toml yaml accdb ndjson sqlite parquet sqlite3 properties",
     "\U0001F5C3\uFE0F", "#60A5FA"},
    {"Fonts", "eot otf ttf woff woff2", "\U0001F524", "#8B5CF6"},
    {"Design", "ai xd fbx fig obj psd stl indd blend sketch", "\U0001F3A8", "#E879F9"},
}};

// Kept out of the table, so find_category("Other") gives null and callers that accept this name
// must test for it themselves.
constexpr Category OTHER{"Other", "", "\U0001F4C1", "#5A6478"};

// Rows in order, later ones overwriting earlier ones: "sql" ends up in Data.
const std::unordered_map<std::string, const Category*>& extension_map() {
  // Built once, even when several threads ask first at the same time.
  static const auto map = [] {
    std::unordered_map<std::string, const Category*> m;
    for (const Category& c : CATEGORIES)
      for (const std::string& ext : split(c.extensions, " ")) m[ext] = &c;
    return m;
  }();
  return map;
}

}  // namespace

std::span<const Category> categories() { return CATEGORIES; }
const Category& other_category() { return OTHER; }

std::string extension_of(std::string_view file_name) {
  // Only the last dot counts: "a.tar.gz" gives "gz", and ".env" gives "env", which lands in Data.
  // A name without a dot, or ending in one, gives an empty text and so falls to OTHER.
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return ascii_lower(file_name.substr(dot + 1));
}

const Category& category_of(std::string_view file_name) {
  const auto& map = extension_map();
  const auto it = map.find(extension_of(file_name));
  return it == map.end() ? OTHER : *it->second;
}

// The match is exact, including case: "images" is not found.
const Category* find_category(std::string_view name) {
  for (const Category& c : CATEGORIES)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace tavro::files
