// The checks that walk the user's folders: temp and caches, empty folders, large files, old
// downloads and folder usage. Links are never followed into folders; protected paths are left alone.
#include <algorithm>
#include <system_error>

#include "diagnostics/suggestions.h"
#include "platform/inventory_file_times.h"
#include "scan/size.h"
#include "storage/thresholds.h"

namespace tavro::diagnostics {

namespace fs = std::filesystem;

namespace {

// Compares the whole name: "node_modules" is skipped, "node_modules_old" is not.
bool skipped(const std::string& name) {
  return std::find(SUGGESTION_SKIP.begin(), SUGGESTION_SKIP.end(), name) != SUGGESTION_SKIP.end();
}

// The order matters to check_empty_folders, whose sentence names the parents of the first folders
// found.
std::vector<fs::path> user_roots(const SuggestionSources& s) {
  return {s.folders.downloads(), s.folders.documents(), s.folders.desktop()};
}

// symlink_status does not resolve a link, so a link to a folder gives false, and so does a path
// that is missing or cannot be read.
bool is_dir_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

struct Sized {
  fs::path path;
  std::int64_t size;
};

// Takes entries from the front up to `limit`, so callers sort by size first.
Json sized_items(const std::vector<Sized>& list, size_t limit) {
  Json items = Json::array();
  for (const auto& f : list) {
    if (items.size() >= limit) break;
    items.push_back({{"path", f.path.string()}, {"name", f.path.filename().string()}, {"size", f.size},
                     {"fmt", scan::fmt_size(f.size)}});
  }
  return items;
}

// Collects empty folders below `folder`. The root has depth 0 and folders at depth 5 are still
// listed, so a find can lie six levels below the root. A listing that breaks off with an error is
// used as far as it got.
void walk_empty(const SuggestionSources& s, const fs::path& folder, int depth, std::vector<std::string>& found) {
  if (depth > 5 || s.protected_roots.is_protected(folder)) return;
  std::error_code ec;
  std::vector<fs::path> children;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
  for (const fs::path& child : children) {
    const std::string name = child.filename().string();
    // Hidden and skipped folders are neither reported nor entered.
    if (!is_dir_no_follow(child) || name.starts_with(".") || skipped(name)) continue;
    std::error_code list_ec;
    fs::directory_iterator inner(child, list_ec);
    // Has to come before the test for empty: after an error the iterator equals the end iterator,
    // and an unreadable folder would count as empty.
    if (list_ec) continue;
    // A folder with a hidden file in it is not empty. A folder that holds just empty folders is
    // not reported itself, but the inner ones are.
    if (inner == fs::directory_iterator()) found.push_back(child.string());
    else walk_empty(s, child, depth + 1, found);
  }
}

}  // namespace

// Adds up the temp folder and two package caches, and reports from TEMP_SIZE_WARN on. A folder
// that is missing, a link or protected adds nothing.
Suggestion check_temp_cache(const SuggestionSources& s) {
  // The user's temp folder is shared on Linux (/tmp): only the user's own entries count there.
  std::int64_t total = 0;
  const fs::path temp = s.folders.temp();
  if (!temp.empty() && is_dir_no_follow(temp) && !s.protected_roots.is_protected(temp))
    total += scan::owned_dir_size(temp, s.ownership);
  // These lie under the home folder and are measured whole, without the ownership filter used for
  // temp.
  for (const fs::path& cache : {s.home / ".cache/pip", s.home / ".npm/_cacache"})
    if (is_dir_no_follow(cache) && !s.protected_roots.is_protected(cache)) total += scan::dir_size(cache);
  if (total < storage::TEMP_SIZE_WARN) return std::nullopt;
  const std::string f = scan::fmt_size(total);
  return suggestion_record("temp_cache", "cleanup", total > storage::TEMP_SIZE_CRIT ? "warning" : "info",
                           "Temporary and cache files are using " + f + ".", "一時ファイルとキャッシュが" + f + "を使用しています。",
                           "Safe to clean. Run a scan to review and remove.", "安全に削除可能。スキャンで確認・削除できます。",
                           "run_scan", std::nullopt, {{"total_bytes", total}, {"total_fmt", f}});
}

Suggestion check_empty_folders(const SuggestionSources& s) {
  std::vector<std::string> found;
  for (const fs::path& root : user_roots(s))
    if (is_dir_no_follow(root)) walk_empty(s, root, 0, found);
  if (found.size() < static_cast<size_t>(storage::EMPTY_FOLDER_COUNT_MIN)) return std::nullopt;
  std::vector<std::string> parents;
  for (size_t i = 0; i < 3 && i < found.size(); ++i) parents.push_back(fs::path(found[i]).parent_path().filename().string());
  std::string joined;
  for (size_t i = 0; i < parents.size(); ++i) joined += (i ? ", " : "") + parents[i];
  const std::string n = std::to_string(found.size());
  Json items = Json::array();
  // The list stops at 200, while the sentence and `count` give the full number.
  for (size_t i = 0; i < found.size() && i < 200; ++i) items.push_back(found[i]);
  return suggestion_record("empty_folders", "cleanup", "info", "You have " + n + " empty folders that can be removed.",
                           "削除可能な空フォルダが" + n + "個あります。", "In " + joined + " and others.",
                           joined + " 等にあります。", "list_empty_folders", items, {{"count", found.size()}});
}

Suggestion check_large_files(const SuggestionSources& s) {
  // Widened to 64 bits before the multiplication, which keeps the byte count clear of int
  // overflow.
  const std::int64_t min = std::int64_t(storage::LARGE_FILE_MIN_MB) * storage::MB;
  std::vector<Sized> files;
  for (const fs::path& root : user_roots(s)) {
    if (!is_dir_no_follow(root)) continue;
    std::error_code ec;
    // This iterator does not descend into linked folders by default, and folders without read
    // permission are passed over. Another error ends the walk of this root, but the files found so
    // far are kept.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (is_dir_no_follow(p)) {
        // Must happen before the iterator moves on: it cancels the descent into this one folder
        // while its siblings are still visited.
        if (skipped(p.filename().string()) || s.protected_roots.is_protected(p)) it.disable_recursion_pending();
        continue;
      }
      std::error_code size_ec;
      const auto size = fs::file_size(p, size_ec);  // follows links
      if (!size_ec && std::int64_t(size) >= min) files.push_back({p, std::int64_t(size)});
    }
  }
  if (files.empty()) return std::nullopt;
  std::stable_sort(files.begin(), files.end(), [](const Sized& a, const Sized& b) { return a.size > b.size; });
  // Cut after the sort and before the sum, so the largest files stay and the total covers exactly
  // the files listed.
  if (files.size() > static_cast<size_t>(storage::LARGE_FILE_TOP_N)) files.resize(storage::LARGE_FILE_TOP_N);
  std::int64_t total = 0;
  for (const auto& f : files) total += f.size;
  const std::string n = std::to_string(files.size()), tf = scan::fmt_size(total);
  const std::string name = files[0].path.filename().string(), fmt = scan::fmt_size(files[0].size);
  return suggestion_record("large_files", "storage", "info", "These " + n + " files use " + tf + " of space.",
                           "これらの" + n + "ファイルが" + tf + "を使用しています。", "Largest: " + name + " (" + fmt + ")",
                           "最大: " + name + " (" + fmt + ")", "list_large_files", sized_items(files, files.size()),
                           {{"count", files.size()}, {"total_bytes", total}, {"total_fmt", tf}});
}

// Judges the direct entries of Downloads; a folder among them counts as one item, sized by
// scan::dir_size. The old entries must reach OLD_DOWNLOADS_SIZE_MIN together, so a few small
// leftovers raise nothing.
Suggestion check_old_downloads(const SuggestionSources& s) {
  const fs::path downloads = s.folders.downloads();
  std::error_code ec;
  if (!fs::is_directory(downloads, ec)) return std::nullopt;
  // A day has 86400 seconds, so 180 days reach back 15552000 seconds.
  const auto cutoff = s.clock.now() - std::chrono::seconds(std::int64_t(storage::OLD_DOWNLOADS_DAYS) * 86400);
  const auto cutoff_s = std::chrono::duration_cast<std::chrono::seconds>(cutoff.time_since_epoch()).count();
  std::vector<Sized> old;
  for (fs::directory_iterator it(downloads, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    if (p.filename().string().starts_with(".")) continue;
    // The later of last access and last change; with relatime mounts the access time is kept at
    // least as new as the change time and refreshed once a day, which is enough for 180 days.
    auto last_use = platform::last_use_seconds(p);
    // An entry whose time cannot be read is left out instead of being taken for old.
    if (!last_use || *last_use >= cutoff_s) continue;
    std::error_code t;
    const bool regular = fs::symlink_status(p, t).type() == fs::file_type::regular;
    const std::int64_t size = regular ? std::int64_t(fs::file_size(p, t)) : scan::dir_size(p);
    old.push_back({p, size});
  }
  if (old.empty()) return std::nullopt;
  std::stable_sort(old.begin(), old.end(), [](const Sized& a, const Sized& b) { return a.size > b.size; });
  std::int64_t total = 0;
  for (const auto& f : old) total += f.size;
  if (total < storage::OLD_DOWNLOADS_SIZE_MIN) return std::nullopt;
  const std::string tf = scan::fmt_size(total), n = std::to_string(old.size()), days = std::to_string(storage::OLD_DOWNLOADS_DAYS);
  // `count` and the totals cover every old entry, while the list holds the 50 largest at most.
  return suggestion_record("old_downloads", "cleanup", total > storage::OLD_DOWNLOADS_SIZE_WARN ? "warning" : "info",
                           "Files in Downloads not opened for " + days + "+ days: " + tf + " (" + n + " items)",
                           "ダウンロードの" + days + "日以上未使用ファイル: " + tf + " (" + n + "件)",
                           "Archive or delete to free space.", "アーカイブまたは削除して容量を解放。", "list_old_downloads",
                           sized_items(old, 50),
                           {{"count", old.size()}, {"total_bytes", total}, {"total_fmt", tf}, {"days", storage::OLD_DOWNLOADS_DAYS}});
}

Suggestion check_folder_usage(const SuggestionSources& s) {
  std::vector<Sized> folders;
  for (const fs::path& f : {s.folders.downloads(), s.folders.documents(), s.folders.desktop(), s.folders.pictures(),
                            s.folders.videos(), s.folders.music()}) {
    std::error_code ec;
    // is_directory follows links, unlike is_dir_no_follow in the walks above, so a user folder
    // that is itself a link to another folder is not turned away here.
    if (!fs::is_directory(f, ec) || s.protected_roots.is_protected(f)) continue;
    const std::int64_t size = scan::dir_size(f);
    if (size > storage::FOLDER_USAGE_MIN) folders.push_back({f, size});
  }
  if (folders.empty()) return std::nullopt;
  std::stable_sort(folders.begin(), folders.end(), [](const Sized& a, const Sized& b) { return a.size > b.size; });
  std::string breakdown;
  // The sentence names five folders at most; the items carry each one that passed the minimum.
  for (size_t i = 0; i < folders.size() && i < 5; ++i)
    breakdown += (i ? ", " : "") + folders[i].path.filename().string() + ": " + scan::fmt_size(folders[i].size);
  const std::string name = folders[0].path.filename().string(), fmt = scan::fmt_size(folders[0].size);
  // The action is null: this record informs and offers no step to take.
  return suggestion_record("folder_usage", "storage", "info", "Your largest user folder is " + name + " at " + fmt + ".",
                           "最大のユーザーフォルダは" + name + "で" + fmt + "です。", "Breakdown: " + breakdown,
                           "内訳: " + breakdown, nullptr, sized_items(folders, folders.size()), {{"folders", folders.size()}});
}

}  // namespace tavro::diagnostics
