/*
 * Answers the questions that need a walk over the user's files: search by name or type, recent,
 * large and old files. Each query picks its roots, hands timed_walk the guard, a time limit and a
 * callback that tests one folder's files, then sorts and shapes the hits into JSON once the walk
 * has returned. The callbacks capture by value because a walk may outlast the call that started
 * it. The constructor and the home folder helpers used by the other queries are here too.
 */
#include <algorithm>
#include <system_error>
#include <tuple>

#include "assistant/intents_text.h"
#include "assistant/queries.h"
#include "assistant/query_text.h"
#include "assistant/query_walk.h"
#include "base/rounding.h"
#include "base/text.h"

namespace tavro::assistant {

namespace fs = std::filesystem;

namespace {

// The last part of the path, lower-cased, taken from its text: cheaper than path::filename for
// the many names a search looks at.
std::string lower_name(const fs::path& p) {
  // A path without a separator is taken whole; "/home/a/Notes.TXT" gives "notes.txt".
  const std::string& text = p.native();
  const auto slash = text.find_last_of(static_cast<char>(fs::path::preferred_separator));
  return unicode_lower(slash == std::string::npos ? text : text.substr(slash + 1));
}

bool ends_with(std::string_view text, std::string_view tail) {
  // The size test has to come first: with a tail longer than the text the unsigned subtraction
  // would wrap and substr would throw.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The words between runs of white space of any kind: a Japanese query is typed with U+3000.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    const char32_t cp = code_point_at(text, i, &length);
    // A length of 0 would leave i where it is and loop forever, so each round advances by at least
    // one byte.
    length = std::max<std::size_t>(length, 1);
    if (is_space_code_point(cp)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // gathered.
      word.clear();
    } else {
      word.append(text.substr(i, length));
    }
    i += length;
  }
  // The last word has no white space after it to push it out.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The caller chooses what an unreadable size means: get_large_files passes -1 to drop the file,
// get_old_files passes 0 to keep it.
std::int64_t file_size_or(const WalkFile& f, std::int64_t fallback) {
  std::error_code ec;
  const auto size = fs::file_size(f.path(), ec);
  return ec ? fallback : static_cast<std::int64_t>(size);
}

}  // namespace

double mtime_seconds(const fs::path& path) {
  std::error_code ec;
  const auto t = fs::last_write_time(path, ec);
  if (ec) return 0;
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before it is compared with clock.now().
  const auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration<double>(sys.time_since_epoch()).count();
}

Json file_meta(const fs::path& path) {
  std::error_code ec;
  // The link itself is examined, not its target, so a link to a folder is reported as a "file".
  const bool folder = fs::is_directory(fs::symlink_status(path, ec));
  std::int64_t size_kb = 0;
  if (!folder) {
    const auto size = fs::file_size(path, ec);
    // Division rounds down, so a readable file of 300 bytes would show 0; it is raised to 1, and
    // 5000 bytes give 4. A size of 0 is left for folders and for files whose size cannot be read.
    if (!ec) size_kb = std::max<std::int64_t>(1, static_cast<std::int64_t>(size / 1024));
  }
  return Json{{"path", path.string()},
              {"name", path.filename().string()},
              {"kind", folder ? "folder" : "file"},
              {"size_kb", size_kb},
              {"mtime", mtime_seconds(path)}};
}

// The services are held by reference and must outlive this object. The guard takes the home folder
// as it is at construction, while home() asks the environment at each call.
SystemQueries::SystemQueries(QueryServices services, const scan::ProtectedRoots& roots, QueryLimits limits)
    : services_(services), guard_(roots, services.env.home()), limits_(std::move(limits)) {}

fs::path SystemQueries::home() const { return services_.env.home(); }

fs::path SystemQueries::under_home(const std::string& text) const {
  const fs::path p(text);
  // Normalising folds ".." in the text without touching the disk, so "../x" can lead out of the
  // home folder. Both callers therefore put the result to the guard before using it.
  return (p.is_absolute() ? p : home() / p).lexically_normal();
}

std::vector<fs::path> SystemQueries::home_roots() const {
  std::vector<fs::path> roots{home()};
  const std::string onedrive = services_.env.get("OneDrive").value_or("");
  std::error_code ec;
  // Both sides are resolved, so a OneDrive setting that is only a link to the home folder does not
  // become a second root.
  if (!onedrive.empty() && fs::is_directory(onedrive, ec) &&
      scan::resolve_path(onedrive) != scan::resolve_path(home())) {
    roots.emplace_back(onedrive);
  }
  return roots;
}

Json SystemQueries::search_files(std::string_view query, const std::optional<std::string>& folder) const {
  const std::string cleaned = clean_query(query);
  if (cleaned.empty()) return Json{{"error", "Empty query."}};
  std::vector<fs::path> roots;
  if (folder && !folder->empty()) {
    const fs::path normal = fs::path(*folder).lexically_normal();
    const std::string drive = home().root_path().string();
    // A given folder is used only when it begins with the root of the home path, a drive on
    // Windows or "/" on Linux, in any letter case. Anything else, a relative folder included,
    // falls back to the home folder instead of being joined to it.
    roots.push_back(!drive.empty() && starts_with(ascii_lower(normal.string()), ascii_lower(drive)) ? normal : home());
  } else {
    roots = home_roots();
  }

  const std::string q(unicode_trim(unicode_lower(cleaned)));
  std::vector<std::string> exts;
  // For an empty query or one made only of dots the search returns npos, which substr would throw
  // on; the size gives an empty string instead.
  const std::string bare = q.substr(std::min(q.find_first_not_of('.'), q.size()));
  // A query such as ".pdf" is matched against the end of file names. Otherwise a word known to
  // ext_alias stands for its list of extensions, and with neither, exts stays empty and the search
  // goes by name.
  if (!q.empty() && q.front() == '.') exts = {q};
  else if (const auto* alias = ext_alias(bare)) exts.assign(alias->begin(), alias->end());
  const std::vector<std::string> words = words_of(q);
  // By value: the walk may still be finishing a folder after the search has returned.
  const auto name_matches = [q, words](const std::string& name) {
    // The whole query may stand anywhere in the name. Failing that, two or more words may appear
    // in any order: "report 2023" finds "2023_annual_report.txt".
    if (name.find(q) != std::string::npos) return true;
    return words.size() > 1 &&
           std::all_of(words.begin(), words.end(), [&](const auto& w) { return name.find(w) != std::string::npos; });
  };

  const auto found = timed_walk<fs::path>(
      walks_, roots, guard_, {limits_.walk, limits_.on_folder_for_testing},
      [exts, name_matches](WalkFolder& f, WalkFindings<fs::path>& out) {
        for (const auto& file : f.files) {
          const std::string name = unicode_lower(file.name());
          const bool hit = exts.empty() ? name_matches(name) : std::any_of(exts.begin(), exts.end(), [&](const auto& e) {
            return ends_with(name, e);
          });
          if (hit && !out.add(file.path(), MAX_FILES)) return;
        }
        // A search by extension is about files only; folder names are tested just for searches by
        // name.
        if (!exts.empty()) return;
        for (const auto& dir : f.subdirs) {
          if (name_matches(lower_name(dir)) && !out.add(dir, MAX_FILES)) return;
        }
      });

  // Metadata is read after the walk, so only the hits that were kept cost the extra system calls.
  Json results = Json::array();
  for (const auto& p : found) results.push_back(file_meta(p));
  std::vector<std::string> root_texts;
  for (const auto& r : roots) root_texts.push_back(r.string());
  return Json{{"query", cleaned}, {"root", join(root_texts, ", ")}, {"results", results},
              {"truncated", found.size() >= MAX_FILES}};
}

Json SystemQueries::get_recent_files(const std::optional<std::string>& folder, int days) const {
  const fs::path root = folder && !folder->empty() ? under_home(*folder) : home();
  if (guard_.is_protected(root)) return Json{{"error", "Restricted path."}};
  // The product is computed as a double, so a large number of days cannot overflow an int; 7 days
  // put the cutoff 604800 seconds back.
  const double cutoff =
      std::chrono::duration<double>(services_.clock.now().time_since_epoch()).count() - double(days) * 86400;
  using Hit = std::pair<double, fs::path>;
  auto found = timed_walk<Hit>(walks_, {root}, guard_, {limits_.walk, limits_.on_folder_for_testing},
                               [cutoff](WalkFolder& f, WalkFindings<Hit>& out) {
                                 for (const auto& file : f.files) {
                                   const double t = mtime_seconds(file.path());
                                   // The cap of 50 applies while gathering, before the sort, so
                                   // the answer holds the newest of the files gathered.
                                   if (t >= cutoff && !out.add({t, file.path()}, 50)) return;
                                 }
                               });
  // The time is the first member of the pair, so descending order puts the newest first.
  std::sort(found.begin(), found.end(), std::greater<>());
  Json results = Json::array();
  for (std::size_t i = 0; i < found.size() && i < MAX_FILES; ++i) results.push_back(found[i].second.string());
  return Json{{"days", days}, {"results", results}};
}

Json SystemQueries::get_large_files(int min_size_mb, int limit) const {
  // Widening before the multiplication matters: 4096 MB is 4294967296 bytes, more than a 32-bit
  // int holds.
  const std::int64_t threshold = std::int64_t{min_size_mb} * 1048576;
  using Hit = std::pair<std::int64_t, fs::path>;
  auto found = timed_walk<Hit>(walks_, home_roots(), guard_, {limits_.long_walk, limits_.on_folder_for_testing},
                               [threshold](WalkFolder& f, WalkFindings<Hit>& out) {
                                 for (const auto& file : f.files) {
                                   const std::int64_t size = file_size_or(file, -1);
                                   // No cap is passed here, because the largest files can only be
                                   // chosen once the hits have been gathered and sorted.
                                   if (size >= threshold && !out.add({size, file.path()})) return;
                                 }
                               });
  std::sort(found.begin(), found.end(), std::greater<>());
  Json files = Json::array();
  // std::cmp_less compares by value across signedness, so a negative limit lists nothing; a plain
  // comparison would turn it into a huge unsigned number.
  for (std::size_t i = 0; i < found.size() && std::cmp_less(i, limit); ++i) {
    files.push_back(Json{{"path", found[i].second.string()},
                         {"name", found[i].second.filename().string()},
                         {"size_mb", round1(double(found[i].first) / 1048576)},
                         {"kind", "file"}});
  }
  // total_found counts the hits gathered by the walk, which can be more than the files listed.
  return Json{{"files", files}, {"total_found", found.size()}, {"min_size_mb", min_size_mb}};
}

Json SystemQueries::get_old_files(int days, int limit) const {
  // The time is read once, so the cutoff and days_old are measured from the same moment.
  const double now = std::chrono::duration<double>(services_.clock.now().time_since_epoch()).count();
  const double cutoff = now - double(days) * 86400;
  using Hit = std::tuple<std::int64_t, double, fs::path>;
  auto found = timed_walk<Hit>(walks_, home_roots(), guard_, {limits_.long_walk, limits_.on_folder_for_testing},
                               [cutoff](WalkFolder& f, WalkFindings<Hit>& out) {
                                 for (const auto& file : f.files) {
                                   const double t = mtime_seconds(file.path());
                                   // The size is read only for files that pass the age test, which
                                   // spares a system call for the others.
                                   if (t < cutoff && !out.add({file_size_or(file, 0), t, file.path()})) return;
                                 }
                               });
  // Size leads the tuple, so the largest old files come first, not the oldest; of equal sizes the
  // more recently changed one leads.
  std::sort(found.begin(), found.end(), std::greater<>());
  Json files = Json::array();
  for (std::size_t i = 0; i < found.size() && std::cmp_less(i, limit); ++i) {
    const auto& [size, t, path] = found[i];
    // The cast drops the fraction of a day: a file 200.9 days old is reported as 200.
    files.push_back(Json{{"path", path.string()},
                         {"name", path.filename().string()},
                         {"size_mb", round1(double(size) / 1048576)},
                         {"days_old", static_cast<std::int64_t>((now - t) / 86400)}});
  }
  return Json{{"files", files}, {"total_found", found.size()}, {"days", days}};
}

}  // namespace tavro::assistant
