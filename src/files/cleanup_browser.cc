/*
 * Finds, measures and empties the cache folders of the known browsers. The browser table gives
 * each key its process names, and the key also selects how the folders are found: a fixed layout
 * for the Chromium family, profiles.ini for Firefox. existing_cache_folders returns only folders
 * that exist at that moment; scan_browser_cache adds up their sizes, and clear empties whatever
 * list it is handed. clear does not look at running processes, so a caller that cares must ask
 * is_running beforehand.
 */
#include "files/cleanup_browser.h"

#include <algorithm>
#include <system_error>

#include "base/file_text.h"
#include "base/text.h"
#include "platform/tree_removal.h"
#include "scan/size.h"

namespace tavro::files {

namespace fs = std::filesystem;

namespace {

// The Chromium family: cache folder below the cache home, and the profile's cache sub-folders.
struct ChromiumLayout {
  const char* key;
  const char* folder;
  std::vector<const char*> subfolders;
};

const std::vector<ChromiumLayout>& chromium_layouts() {
  static const std::vector<ChromiumLayout> LAYOUTS = {
      {"edge", "microsoft-edge", {"Cache", "Code Cache"}},
      {"chrome", "google-chrome", {"Cache", "Code Cache"}},
      {"chromium", "chromium", {"Cache", "Code Cache"}},
      {"brave", "BraveSoftware/Brave-Browser", {"Cache"}},
  };
  return LAYOUTS;
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  // The error_code form does not throw, so a path that is missing or cannot be examined simply
  // counts as no folder.
  return fs::is_directory(fs::symlink_status(p, ec));  // a link is never taken for a cache folder
}

// The profile folders named by profiles.ini ("Path=", relative to the ini's folder unless
// IsRelative=0), in file order.
std::vector<fs::path> firefox_profiles(const fs::path& ini_folder) {
  std::vector<fs::path> out;
  const auto text = read_file_text(ini_folder / "profiles.ini");
  if (!text) return out;
  bool relative = true;
  std::string path;
  // Closes one ini section. Path and IsRelative may come in either order, so a profile is added
  // only when its section ends; a section without a Path adds nothing. For "[Profile0]",
  // "IsRelative=1", "Path=ab.default" the header adds nothing and the final flush adds
  // "ab.default".
  const auto flush = [&] {
    if (!path.empty()) out.push_back(relative ? fs::path(path) : fs::path(path).relative_path());
    path.clear();
    relative = true;
  };
  for (std::string line : split(*text, "\n")) {
    // With Windows line ends the value would otherwise keep its '\r': "0\r" would not equal "0",
    // and no folder would match the path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) flush();
    else if (line.starts_with("Path=")) path = line.substr(5);
    else if (line.starts_with("IsRelative=")) relative = line.substr(11) != "0";
  }
  // The last section has no header after it to close it.
  flush();
  return out;
}

}  // namespace

// Process names must be in lower case here, because is_running lowers the sampled name before it
// compares. The table is static, so pointers from find_browser stay valid.
const std::vector<BrowserCache>& browser_cache_table() {
  static const std::vector<BrowserCache> TABLE = {
      {"edge", {"msedge", "microsoft-edge"}},
      {"chrome", {"chrome", "google-chrome"}},
      {"chromium", {"chromium", "chromium-browse"}},  // process names are cut to 15 characters
      {"firefox", {"firefox", "firefox-esr", "firefox-bin"}},
      {"brave", {"brave", "brave-browser"}},
  };
  return TABLE;
}

const BrowserCache* find_browser(const std::string& key) {
  for (const BrowserCache& b : browser_cache_table())
    if (b.key == key) return &b;
  return nullptr;
}

std::string shown_browser_name(const std::string& key) {
  std::string out = key;
  // The cast matters because toupper is undefined for negative char values.
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

fs::path BrowserCaches::cache_home() const {
  // A relative or empty value is ignored, as the XDG base directory rules ask, and the default
  // below the home folder is used.
  if (auto v = env_.get("XDG_CACHE_HOME"); v && fs::path(*v).is_absolute()) return *v;
  return env_.home() / ".cache";
}

std::vector<fs::path> BrowserCaches::existing_cache_folders(const BrowserCache& browser) const {
  std::vector<fs::path> out;
  if (browser.key == "firefox") {
    const fs::path base = cache_home() / "mozilla/firefox";
    for (const fs::path& profile : firefox_profiles(env_.home() / ".mozilla/firefox")) {
      // A profile path that climbs out of the cache folder is not a cache of ours.
      const fs::path folder = (base / profile / "cache2").lexically_normal();
      if (folder.string().starts_with(base.string() + "/") && is_folder(folder)) out.push_back(folder);
    }
    return out;
  }
  for (const ChromiumLayout& layout : chromium_layouts()) {
    if (browser.key != layout.key) continue;
    const fs::path root = cache_home() / layout.folder;
    std::vector<fs::path> profiles{root / "Default"};
    std::error_code ec;
    for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      if (it->path().filename().string().starts_with("Profile ")) profiles.push_back(it->path());
    // Directory order is unspecified, so the numbered profiles are sorted, as text: "Profile 10"
    // comes before "Profile 2". Default stays first, and begin() + 1 is valid because it is put in
    // the list even when it does not exist.
    std::sort(profiles.begin() + 1, profiles.end());
    for (const fs::path& p : profiles)
      for (const char* sub : layout.subfolders)
        if (is_folder(p / sub)) out.push_back(p / sub);
  }
  return out;
}

// Compares whole names, not parts of them. False means that no name matched or that the process
// list could not be read.
bool BrowserCaches::is_running(const BrowserCache& browser) const {
  const auto list = processes_.list_processes();
  if (!list) return false;
  for (const platform::ProcessSample& p : *list) {
    const std::string name = ascii_lower(p.name);
    if (std::find(browser.process_names.begin(), browser.process_names.end(), name) != browser.process_names.end())
      return true;
  }
  return false;
}

Json BrowserCaches::scan_browser_cache() const {
  Json browsers = Json::object();
  for (const BrowserCache& b : browser_cache_table()) {
    const auto folders = existing_cache_folders(b);
    if (folders.empty()) continue;
    std::int64_t size = 0;
    for (const fs::path& f : folders) size += scan::dir_size(f);
    browsers[b.key] = {{"size_bytes", size}, {"size_fmt", scan::fmt_size(size)}};
  }
  return Json{{"ok", true}, {"browsers", browsers}};
}

// Counts top-level entries only: a folder holding one file and one directory of 200 files gives 2
// when both go. An entry that cannot be removed is left out of the count and does not stop the
// rest.
std::int64_t BrowserCaches::clear(const std::vector<fs::path>& folders) const {
  std::int64_t removed = 0;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    // The entries are collected before the first removal, because it is unspecified whether a
    // directory iterator notices changes made while it runs.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      entries.push_back(it->path());
    for (const fs::path& e : entries) {
      // The status is that of the entry itself, so a link to a directory takes the other branch,
      // where the link is removed and its target stays.
      const fs::file_status st = fs::symlink_status(e, ec);
      if (fs::is_directory(st)) {
        platform::remove_tree(e, platform::TreeRule{});  // errors inside are passed over
        // A tree may be removed only in part, so it counts only once its top folder is gone.
        if (!fs::exists(fs::symlink_status(e, ec))) ++removed;
      } else if (fs::remove(e, ec) && !ec) {
        ++removed;
      }
    }
  }
  return removed;
}

}  // namespace tavro::files
