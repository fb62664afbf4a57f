/*
 * Lists the files directly inside one folder, groups them by category and reports sizes, counts
 * and a stamp for each file as JSON. scan_folder rejects unusable folders first, then gathers the
 * groups in a single pass, sorts them and builds the result. downloads_summary takes such a result
 * and keeps the main figures without the file lists.
 */
#include "files/organizer_scan.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "files/organizer_categories.h"
#include "files/organizer_paths.h"
#include "scan/size.h"

namespace tavro::files {

namespace fs = std::filesystem;

namespace {

Json failure(const char* message) { return Json{{"error", message}, {"categories", Json::object()}}; }

struct Group {
  const Category* category;
  std::vector<Json> files;
  std::int64_t total = 0;
};

std::string local_date(const platform::Clock& clock, std::int64_t mtime_ns) {
  const auto t = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(mtime_ns)));
  return format_date(clock.local(t));
}

}  // namespace

std::string file_stamp(const platform::FileIdentity& id) {
  return std::to_string(id.device) + ":" + std::to_string(id.inode) + ":" + std::to_string(id.size) + ":" +
         std::to_string(id.mtime_ns);
}

Json scan_folder(const fs::path& folder_in, const scan::ProtectedRoots& roots, const platform::Clock& clock,
                 std::size_t max_files) {
  const fs::path folder = normalize_folder(folder_in);
  std::error_code ec;
  // The path as given is tested for emptiness, since making it absolute could turn it into the
  // working directory. The protection check below uses the normalized path, so "/home/u/../.." is
  // judged as "/".
  if (folder_in.empty() || !fs::is_directory(folder, ec)) return failure("Folder does not exist");
  if (roots.is_protected(folder)) return failure("Protected folder");
  fs::directory_iterator it(folder, ec);
  if (ec) return failure("Cannot access folder");

  std::vector<Group> groups;
  std::int64_t total_size = 0;
  std::size_t total_files = 0, skipped = 0, organized = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    // The link itself is looked at, not its target, so symbolic links are neither directories nor
    // regular files here and go uncounted.
    const fs::file_status st = it->symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(st)) {
      if (find_category(name)) ++organized;
      continue;
    }
    // Past the limit, files are passed over without counting as skipped, while the loop goes on so
    // that category folders are still counted.
    if (!fs::is_regular_file(st) || total_files >= max_files) continue;
    // A file can vanish after its status was read; having no identity then, it counts as skipped,
    // like one whose name starts with a dot.
    const auto id = platform::regular_file_identity(path);
    if (name.starts_with('.') || !id) {
      ++skipped;
      continue;
    }
    const Category& category = category_of(name);
    // Groups are matched by address, which needs category_of to return the same object for a
    // category each time.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.category == &category; });
    if (group == groups.end()) group = groups.insert(groups.end(), Group{&category, {}, 0});
    group->files.push_back(Json{{"name", name},
                                {"path", path.string()},
                                {"size", id->size},
                                {"fmt", scan::fmt_size(id->size)},
                                {"modified", local_date(clock, id->mtime_ns)},
                                {"ext", extension_of(name)},
                                {"stamp", file_stamp(*id)}});
    group->total += id->size;
    total_size += id->size;
    ++total_files;
  }

  // Groups go by total, not by largest file: sizes 300 and 200 in one category make 500 and come
  // before a single 400. Ties keep the order in which they were met.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.total > b.total; });
  Json categories = Json::object();
  for (Group& g : groups) {
    std::stable_sort(g.files.begin(), g.files.end(),
                     [](const Json& a, const Json& b) { return a["size"].get<std::int64_t>() > b["size"].get<std::int64_t>(); });
    const std::string name(g.category->name);
    // Taken before the braces below, where the list is moved out ahead of "count".
    const auto count = g.files.size();
    categories[name] = Json{{"name", name},
                            {"icon", std::string(g.category->icon)},
                            {"color", std::string(g.category->color)},
                            {"files", std::move(g.files)},
                            {"total_size", g.total},
                            {"count", count},
                            {"total_fmt", scan::fmt_size(g.total)}};
  }
  return Json{{"folder", folder.string()},
              {"categories", std::move(categories)},
              {"total_files", total_files},
              {"total_size", total_size},
              {"total_fmt", scan::fmt_size(total_size)},
              {"category_count", groups.size()},
              {"skipped", skipped},
              {"already_organized", organized}};
}

}  // namespace tavro::files

namespace tavro::files {

std::optional<Json> downloads_summary(const Json& scan) {
  if (!scan.is_object() || scan.contains("error") || !scan.contains("categories") || scan["categories"].empty())
    return std::nullopt;
  Json categories = Json::object();
  // Each field read here must exist, as in the object scan_folder builds; a const object cannot
  // gain missing keys on access.
  for (const auto& [name, c] : scan["categories"].items())
    categories[name] = Json{{"name", c["name"]}, {"icon", c["icon"]}, {"color", c["color"]}, {"count", c["count"]},
                            {"total_fmt", c["total_fmt"]}};
  return Json{{"folder", scan["folder"]},
              {"total_files", scan["total_files"]},
              {"total_fmt", scan["total_fmt"]},
              {"category_count", scan["category_count"]},
              {"categories", std::move(categories)}};
}

}  // namespace tavro::files
