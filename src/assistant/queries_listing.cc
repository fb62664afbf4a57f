/*
 * Lists one folder for display and looks for files whose names suggest credentials. list_directory
 * turns free text into a folder, asks the guard, then reads that folder alone, without descending.
 * get_sensitive_files walks the home roots and prunes noisy folders on the way; it judges by name
 * and extension and does not open the files.
 */
#include <algorithm>
#include <system_error>

#include "assistant/intents_text.h"
#include "assistant/queries.h"
#include "assistant/query_text.h"
#include "assistant/query_walk.h"
#include "base/text.h"

namespace tavro::assistant {

namespace fs = std::filesystem;

namespace {

// Keeping the lowered name beside the text means it is computed once per entry and not in each
// comparison of the sort.
struct Listed {
  std::string key;  // lower-cased name, the sort order
  std::string text;
};

// An empty path from the platform means the folder is not known; the conventional English name
// below the home folder takes its place.
fs::path or_home(const fs::path& known, const fs::path& home, const char* name) {
  return known.empty() ? home / name : known;
}

// Any noise fragment in the lower-cased path with a closing separator.
bool noisy(const fs::path& dir) {
  // The closing separator lets a fragment that ends in "/" match the last folder of the path as
  // well as those above it.
  const std::string text = ascii_lower(dir.generic_string()) + "/";
  return std::any_of(SENSITIVE_NOISE.begin(), SENSITIVE_NOISE.end(),
                     [&](std::string_view n) { return text.find(n) != std::string::npos; });
}

}  // namespace

Json SystemQueries::list_directory(const std::optional<std::string>& path) const {
  const fs::path home_dir = home();
  fs::path target = home_dir;
  if (path && !path->empty()) {
    const std::string text = clean_query(*path);
    const std::string lower = ascii_lower(text);
    const auto& kf = services_.folders;
    const std::string onedrive = services_.env.get("OneDrive").value_or("");
    const std::pair<const char*, fs::path> aliases[] = {
        {"desktop", or_home(kf.desktop(), home_dir, "Desktop")},
        {"downloads", or_home(kf.downloads(), home_dir, "Downloads")},
        {"documents", or_home(kf.documents(), home_dir, "Documents")},
        {"pictures", or_home(kf.pictures(), home_dir, "Pictures")},
        {"music", or_home(kf.music(), home_dir, "Music")},
        {"videos", or_home(kf.videos(), home_dir, "Videos")},
        {"home", home_dir},
        {"onedrive", onedrive.empty() ? home_dir / "OneDrive" : fs::path(onedrive)},
    };
    // The alias may stand anywhere in the text, so "my documents" is enough. With several in one
    // text the order of the table decides: "music downloads" opens the downloads folder.
    const auto alias = std::find_if(std::begin(aliases), std::end(aliases),
                                    [&](const auto& a) { return lower.find(a.first) != std::string::npos; });
    // The cleaned text has no separators left, so anything else names a folder in the home
    // folder; nothing left at all ("/") is the home folder itself.
    if (alias != std::end(aliases)) target = alias->second;
    else if (!text.empty()) target = under_home(text);
  }
  // The guard is asked before the disk, so a restricted path gets the same answer whether or not
  // it exists.
  if (guard_.is_protected(target)) return Json{{"error", "Access to that path is restricted."}};
  std::error_code ec;
  if (!fs::is_directory(target, ec)) return Json{{"error", "Directory not found: " + target.string()}};

  std::vector<Listed> folders, files;
  fs::directory_iterator it(target, ec);
  // Opening can still fail for a folder that exists, for example when the user may not read it.
  if (ec) return Json{{"error", "Permission denied."}};
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return Json{{"error", "Permission denied."}};
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code kind_ec;
    // This follows links, so a link to a folder is listed among the folders. An entry whose kind
    // cannot be read is treated as a file.
    if (it->is_directory(kind_ec)) {
      folders.push_back({unicode_lower(name), "📁 " + name});
      continue;
    }
    std::string text = "📄 " + name;
    std::error_code size_ec;
    // Sizes round down, so a file of 500 bytes shows "0 KB", unlike in file_meta. When the size
    // cannot be read the entry stays, without one.
    if (const auto size = it->file_size(size_ec); !size_ec) text += "  " + std::to_string(size / 1024) + " KB";
    files.push_back({unicode_lower(name), std::move(text)});
  }
  const auto by_key = [](const Listed& a, const Listed& b) { return a.key < b.key; };
  std::sort(folders.begin(), folders.end(), by_key);
  std::sort(files.begin(), files.end(), by_key);
  // Each group is sorted on its own before they are joined, which keeps folders ahead of files
  // whatever their names.
  folders.insert(folders.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));

  Json entries = Json::array();
  for (const Listed& entry : folders) {
    entries.push_back(entry.text);
    // The notice is added as soon as the count reaches MAX_FILES, so a full list holds one entry
    // more than that. The number in its text is fixed and does not follow the constant.
    if (entries.size() == MAX_FILES) {
      entries.push_back("… (showing first 25)");
      break;
    }
  }
  return Json{{"path", target.string()}, {"entries", entries}};
}

Json SystemQueries::get_sensitive_files() const {
  const auto found = timed_walk<fs::path>(
      walks_, home_roots(), guard_, {limits_.walk, limits_.on_folder_for_testing},
      [](WalkFolder& f, WalkFindings<fs::path>& out) {
        // Noisy subfolders are dropped by their parent's callback below, but a walk root has no
        // parent callback and needs this test. Clearing subdirs keeps the walk from going deeper.
        if (noisy(f.dir)) {
          f.subdirs.clear();
          return;
        }
        std::erase_if(f.subdirs, noisy);
        for (const auto& file : f.files) {
          const std::string name = ascii_lower(file.path().filename().string());
          // std::filesystem sees no extension in a name like ".env", so such a file depends on the
          // name fragments.
          const std::string ext = ascii_lower(file.path().extension().string());
          const bool hit =
              std::find(SENSITIVE_EXTENSIONS.begin(), SENSITIVE_EXTENSIONS.end(), ext) != SENSITIVE_EXTENSIONS.end() ||
              std::any_of(SENSITIVE_NAME_FRAGMENTS.begin(), SENSITIVE_NAME_FRAGMENTS.end(),
                          [&](std::string_view n) { return name.find(n) != std::string::npos; });
          if (hit && !out.add(file.path(), MAX_FILES)) return;
        }
      });
  Json files = Json::array();
  for (const fs::path& p : found) {
    const std::string ext = ascii_lower(p.extension().string());
    // The walk kept only the path, so the extension is tested again to name the reason. It takes
    // precedence when both tests would match.
    const bool by_ext =
        std::find(SENSITIVE_EXTENSIONS.begin(), SENSITIVE_EXTENSIONS.end(), ext) != SENSITIVE_EXTENSIONS.end();
    files.push_back(Json{{"path", p.string()},
                         {"name", p.filename().string()},
                         {"reason", by_ext ? ext + " credential file" : "suspicious filename"},
                         {"kind", "file"}});
  }
  return Json{{"files", files}, {"truncated", found.size() >= MAX_FILES}};
}

}  // namespace tavro::assistant
