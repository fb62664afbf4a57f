/*
 * Measures disk use and returns it as JSON ready for display: the sizes of a folder's direct
 * children, the home folder's files by category, and the Downloads entries by age. Sizes come from
 * the platform walkers, while sorting, grouping and formatting happen here. The category lookup
 * and the type breakdown share one static table and depend on its order and its fixed address.
 * Filesystem errors are taken through error codes, so an unreadable entry is skipped rather than
 * ending the report.
 */
#include "files/storage_insights.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/text.h"
#include "platform/storage_walk.h"
#include "scan/size.h"

namespace tavro::files {

namespace fs = std::filesystem;

namespace {

// A folder entry stops being walked once it passes 50 GiB; it is reported a little above that.
constexpr std::int64_t FOLDER_SIZE_STOP = 53687091200;

}  // namespace

// The table is built on the first call and stays at one address, which get_file_type_breakdown
// needs for its index arithmetic. "Other" must stay last, because the lookup falls back to back().
const std::vector<TypeCategory>& TYPE_CATEGORIES() {
  static const std::vector<TypeCategory> TABLE = {
      {"Documents", "#60A5FA", {".md", ".csv", ".doc", ".docx", ".odp", ".ods", ".odt", ".pdf", ".ppt", ".pptx", ".rtf", ".txt", ".xls", ".xlsx"}},
      {"Images", "#34D399", {".bmp", ".gif", ".ico", ".jpg", ".jpeg", ".png", ".raw", ".svg", ".heic", ".heif", ".tiff", ".webp"}},
      {"Videos", "#A78BFA", {".3gp", ".flv", ".mpg", ".mpeg", ".avi", ".m4v", ".mkv", ".mov", ".mp4", ".wmv", ".webm"}},
      {"Audio", "#F59E0B", {".wma", ".aac", ".m4a", ".mp3", ".ogg", ".wav", ".flac", ".opus"}},
      {"Archives", "#F87171", {".xz", ".bz2", ".cab", ".iso", ".7z", ".gz", ".rar", ".tar", ".zip"}},
      {"Code", "#00D4AA", {".c", ".h", ".go", ".js", ".py", ".rb", ".rs", ".sh", ".ts", ".bat", ".cpp", ".php", ".ps1", ".java", ".css", ".xml", ".yml", ".html", ".json", ".yaml"}},
      {"Executables", "#EC4899", {".dll", ".jar", ".msi", ".sys", ".exe"}},
      {"Other", "#6B7A99", {}},
  };
  return TABLE;
}

const TypeCategory& type_category_of(std::string_view name) {
  const auto& table = TYPE_CATEGORIES();
  const std::size_t dot = name.rfind('.');
  // A name that is only a leading dot (".bashrc") has no extension.
  if (dot == std::string_view::npos || dot == 0) return table.back();
  // Only the last dot counts: "backup.tar.gz" is looked up as ".gz" and lands in Archives.
  const std::string_view ext = name.substr(dot);
  // The limit counts the dot and keeps the copy inside the 8-byte buffer. The longest listed
  // extensions have five characters; one longer than six would need this limit, and perhaps the
  // buffer, raised.
  if (ext.size() > 6) return table.back();
  char low[8];
  // The cast to unsigned char matters because tolower is undefined for negative values, which
  // bytes of UTF-8 names can be.
  for (std::size_t i = 0; i < ext.size(); ++i) low[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(ext[i])));
  const std::string_view key(low, ext.size());
  for (const TypeCategory& c : table)
    if (std::find(c.extensions.begin(), c.extensions.end(), key) != c.extensions.end()) return c;
  return table.back();
}

Json StorageInsights::get_folder_sizes(const std::string& path) const {
  const fs::path base = path.empty() ? env_.home() : fs::path(path);
  std::error_code ec;
  if (!fs::is_directory(base, ec)) return Json{{"ok", false}, {"base", base.string()}, {"folders", Json::array()}};
  struct Entry {
    std::string name;
    fs::path path;
    std::int64_t size;
  };
  std::vector<Entry> entries;
  platform::WalkPruning pruning;
  pruning.stop_above = FOLDER_SIZE_STOP;
  // A failing step sets ec and ends the loop with the entries found so far. Errors about a single
  // entry go to sec, so they do not stop the listing.
  for (fs::directory_iterator it(base, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code sec;
    // is_directory follows links, so the second test is needed to keep a linked folder's contents
    // from being counted here.
    if (!it->is_directory(sec) || it->is_symlink(sec)) continue;
    const std::string name = it->path().filename().string();
    const std::string low = ascii_lower(name);
    if (name.starts_with(".") || low == "ntuser.dat" || low == "appdata") continue;
    const std::int64_t size = platform::walk_storage(it->path(), pruning);
    if (size > 0) entries.push_back({name, it->path(), size});
  }
  // Sorting comes before the cut, so the 40 kept are the largest. Equal sizes keep the directory's
  // order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.size > b.size; });
  if (entries.size() > 40) entries.resize(40);
  Json folders = Json::array();
  for (const Entry& e : entries)
    folders.push_back({{"name", e.name}, {"path", e.path.string()}, {"size", e.size}, {"size_str", scan::fmt_size(e.size)}});
  return Json{{"ok", true}, {"base", base.string()}, {"folders", folders}};
}

Json StorageInsights::get_file_type_breakdown() const {
  const auto& table = TYPE_CATEGORIES();
  std::vector<std::int64_t> counts(table.size(), 0), sizes(table.size(), 0);
  platform::WalkPruning pruning;
  pruning.folder_names = {".git", "appdata", "node_modules"};
  platform::walk_storage(env_.home(), pruning, [&](std::string_view name, std::int64_t size) {
    // The lookup returns a reference into this same table, so the pointer difference is the
    // category's index. A copy would make it meaningless.
    const std::size_t i = static_cast<std::size_t>(&type_category_of(name) - table.data());
    ++counts[i];
    sizes[i] += size;
  });
  std::vector<std::size_t> order;
  // The test is on the count, so a category holding only zero-byte files still appears.
  for (std::size_t i = 0; i < table.size(); ++i)
    if (counts[i] > 0) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  Json items = Json::array();
  for (std::size_t i : order)
    items.push_back({{"cat", table[i].name}, {"count", counts[i]}, {"size", sizes[i]}, {"size_str", scan::fmt_size(sizes[i])}, {"color", table[i].color}});
  return Json{{"ok", true}, {"items", items}};
}

Json StorageInsights::get_downloads_aging() const {
  const fs::path downloads = folders_.downloads();
  std::error_code ec;
  if (!fs::is_directory(downloads, ec)) return Json{{"ok", false}, {"buckets", Json::array()}, {"total", 0}};
  const char* labels[] = {"<30d", "30–90d", "90–180d", ">180d"};
  std::int64_t counts[4] = {}, sizes[4] = {};
  std::int64_t total = 0;
  const auto now = clock_.now();
  for (fs::directory_iterator it(downloads, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code sec;
    const std::int64_t size = platform::entry_size(it->path());
    if (size < 0) continue;
    const auto mtime = fs::last_write_time(it->path(), sec);
    if (sec) continue;
    // File times may use another epoch than the system clock, so they are converted before the
    // subtraction.
    const auto modified = std::chrono::file_clock::to_sys(mtime);
    const double days = std::chrono::duration<double>(now - modified).count() / 86400.0;
    // Each lower bound belongs to the older bucket: 29.9 days gives 0, exactly 30 gives 1 and 180
    // gives 3. A time in the future gives negative days and falls in bucket 0.
    const int b = days < 30 ? 0 : days < 90 ? 1 : days < 180 ? 2 : 3;
    ++counts[b];
    sizes[b] += size;
    ++total;
  }
  Json buckets = Json::array();
  // Empty buckets are reported too, so the result has four entries in fixed order.
  for (int b = 0; b < 4; ++b)
    buckets.push_back({{"label", labels[b]}, {"count", counts[b]}, {"size", sizes[b]}, {"size_str", scan::fmt_size(sizes[b])}});
  return Json{{"ok", true}, {"buckets", buckets}, {"total", total}, {"path", downloads.string()}};
}

}  // namespace tavro::files
