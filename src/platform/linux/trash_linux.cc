/*
 * Moves files to the desktop trash, lists what is there, puts items back and empties it. An item
 * is a pair sharing one name: the moved entry in files/ and a small text in info/ that records
 * where it came from. Moving picks a trash folder on the file's own device, because rename cannot
 * cross file systems, and writes the info text before the rename. Listing and emptying go through
 * the same set of trash folders, and restoring finds its item through the listing, so an entry
 * without an info file cannot be restored.
 */
#include "platform/linux/trash_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/file_walk.h"
#include "platform/tree_removal.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::error_code(errno, std::generic_category()).message(); }

// lstat judges a link as itself, so a dangling link still counts as present.
bool lstat_ok(const fs::path& p, struct stat& st) { return ::lstat(p.c_str(), &st) == 0; }

// The top folder of the volume the path lies on: the highest folder above it on the same device.
fs::path volume_top(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  fs::path top = path;
  // With a volume mounted at /mnt/usb, /mnt/usb/a/b climbs to /mnt/usb and stops there, because
  // /mnt has another device number.
  for (fs::path up = path.parent_path(); !up.empty(); up = up.parent_path()) {
    struct stat ust {};
    if (::stat(up.c_str(), &ust) != 0 || ust.st_dev != st.st_dev) break;
    top = up;
    // The parent of the root is the root itself, so the loop would not end without this.
    if (up == up.root_path()) break;
  }
  return top;
}

std::vector<fs::path> mount_points() {
  std::vector<fs::path> out;
  std::ifstream in("/proc/self/mounts");
  std::string device, point, rest;
  while (in >> device >> point && std::getline(in, rest)) {
    // Blanks and tabs in mount points are written as octal escapes.
    std::string decoded;
    for (std::size_t i = 0; i < point.size(); ++i) {
      // A backslash counts as an escape only when three characters follow it: \040 becomes one
      // space, since octal 40 is 32.
      if (point[i] == '\\' && i + 3 < point.size()) {
        decoded.push_back(static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8)));
        i += 3;
      } else {
        decoded.push_back(point[i]);
      }
    }
    out.emplace_back(decoded);
  }
  return out;
}

// A folder of ours to keep trash in: a real folder (no link) owned by us, made when missing.
bool own_folder(const fs::path& p, bool create) {
  struct stat st {};
  if (!lstat_ok(p, st)) {
    // The second lstat fills st for a folder just made, so new and existing folders pass the same
    // test below.
    if (!create || ::mkdir(p.c_str(), 0700) != 0 || !lstat_ok(p, st)) return false;
  }
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The trash folder of a volume other than the home folder's: $topdir/.Trash/$uid when the
// administrator's .Trash is a sticky folder and no link, else $topdir/.Trash-$uid.
fs::path volume_trash(const fs::path& top, bool create) {
  const std::string uid = std::to_string(::geteuid());
  struct stat st {};
  const fs::path shared = top / ".Trash";
  // In a sticky folder users cannot rename or delete each other's entries, which a shared .Trash
  // depends on. When the user's folder inside it cannot be used, the private one below is tried.
  if (lstat_ok(shared, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    if (own_folder(shared / uid, create)) return shared / uid;
  }
  if (own_folder(top / (".Trash-" + uid), create)) return top / (".Trash-" + uid);
  return {};
}

std::string info_text(const std::string& path_key, const std::string& date) {
  return "[Trash Info]\nPath=" + path_key + "\nDeletionDate=" + date + "\n";
}

std::string key_value(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first matching line wins, and the value keeps any further equals signs. A missing key
    // and an empty value look the same to the caller.
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return {};
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::int64_t trashed_size(const fs::path& p) {
  struct stat st {};
  if (!lstat_ok(p, st)) return 0;
  // A link counts as 0 here, as its target is not part of the trash.
  if (S_ISREG(st.st_mode)) return st.st_size;
  if (S_ISDIR(st.st_mode)) return regular_files_size(p);
  return 0;
}

}  // namespace

std::string encode_trash_path(const std::string& path) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, not letters: "/a b" becomes "/a%20b", and a two-byte UTF-8 letter becomes two
  // escapes. The unsigned type keeps bytes above 127 from giving a negative index into HEX.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  return out;
}

std::string decode_trash_path(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A percent sign without two hex digits after it is kept as it stands, so "50%" stays "50%"
    // and std::stoi sees only valid digits.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

fs::path LinuxTrash::home_trash() const {
  fs::path data = env_.home() / ".local/share";
  // A relative XDG_DATA_HOME is ignored, as it would depend on the current folder.
  if (auto v = env_.get("XDG_DATA_HOME"); v && fs::path(*v).is_absolute()) data = *v;
  return data / "Trash";
}

std::vector<std::pair<fs::path, fs::path>> LinuxTrash::trash_folders() const {
  std::vector<std::pair<fs::path, fs::path>> out{{home_trash(), {}}};
  struct stat home_st {};
  const fs::path home_top = volume_top(home_trash().parent_path());
  for (const fs::path& top : mount_points()) {
    // The home volume is left out because its trash is already the first entry. stat only tests
    // that the mount point can be reached; what it fills in is not used.
    if (top == home_top || ::stat(top.c_str(), &home_st) != 0) continue;
    const fs::path t = volume_trash(top, false);
    if (!t.empty()) out.emplace_back(t, top);
  }
  return out;
}

Result<fs::path> LinuxTrash::move_to_trash(const fs::path& file) {
  struct stat st {};
  if (!lstat_ok(file, st)) return fail(errno_text("Cannot read " + file.string()));
  const fs::path abs = fs::absolute(file).lexically_normal();
  const fs::path parent = fs::weakly_canonical(abs.parent_path());
  // Links in the parent folders are resolved but the last part is not, so trashing a link moves
  // the link and leaves its target alone.
  const fs::path source = parent / abs.filename();

  fs::path trash;
  std::string path_key;
  fs::create_directories(home_trash().parent_path());
  struct stat home_st {};
  // Equal device numbers mean that the rename below stays within one file system.
  if (::stat(home_trash().parent_path().c_str(), &home_st) == 0 && home_st.st_dev == st.st_dev) {
    if (!own_folder(home_trash(), true)) return fail("The home trash cannot be used.");
    trash = home_trash();
    path_key = encode_trash_path(source.string());
  } else {
    const fs::path top = volume_top(parent);
    trash = volume_trash(top, true);
    if (trash.empty()) return fail("This volume has no trash Tavro can use.");
    // On a volume mounted at /mnt/usb, /mnt/usb/docs/a.txt is recorded as docs/a.txt, so the
    // record still holds when the volume is mounted elsewhere.
    path_key = encode_trash_path(source.lexically_relative(top).string());
  }
  if (!own_folder(trash / "files", true) || !own_folder(trash / "info", true))
    return fail("The trash folders cannot be used.");

  const auto lt = clock_.local(clock_.now());
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", lt.year, lt.month, lt.day, lt.hour, lt.minute,
                lt.second);
  // The info file is made first, exclusively: its name reserves the name in files/ too, so two
  // items of the same name never overwrite each other.
  const std::string stem = source.stem().string();
  const std::string ext = source.extension().string();
  const std::string base = source.filename().string();
  for (int n = 1; n < 10000; ++n) {
    // The number goes before the last extension: a.txt, then a.2.txt, a.3.txt. A name like .bashrc
    // is all stem and becomes .bashrc.2.
    const std::string name = n == 1 ? base : (stem.empty() ? base : stem) + "." + std::to_string(n) + (stem.empty() ? "" : ext);
    const fs::path info = trash / "info" / (name + ".trashinfo");
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // The name is taken, so the next number is tried; any other error would meet every name
      // alike and ends the attempt.
      if (errno == EEXIST) continue;
      return fail(errno_text("Cannot write " + info.string()));
    }
    const std::string text = info_text(path_key, date);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    const fs::path target = trash / "files" / name;
    struct stat taken {};
    // files/ can hold an entry that has no info file, and rename would replace it. The reservation
    // is then given back and the next number tried, while a short write ends the attempt.
    if (!written || lstat_ok(target, taken)) {
      ::unlink(info.c_str());
      if (written) continue;
      return fail("Cannot write " + info.string());
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
      // The message is built before the unlink, which may change errno.
      const std::string why = errno_text("Cannot move " + source.string());
      ::unlink(info.c_str());
      return fail(why);
    }
    return target;
  }
  return fail("Too many items of that name in the trash.");
}

std::vector<TrashItem> LinuxTrash::list() const {
  std::vector<TrashItem> out;
  for (const auto& [trash, top] : trash_folders()) {
    std::error_code ec;
    std::vector<fs::path> infos;
    for (fs::directory_iterator it(trash / "info", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".trashinfo") infos.push_back(it->path());
    std::sort(infos.begin(), infos.end());
    for (const fs::path& info : infos) {
      // stem() drops only the last extension, so a.txt.trashinfo leads to files/a.txt.
      const fs::path trashed = trash / "files" / info.stem();
      struct stat st {};
      if (!lstat_ok(trashed, st)) continue;  // an info without its file
      const std::string text = read_all(info);
      fs::path original = decode_trash_path(key_value(text, "Path"));
      if (!top.empty() && original.is_relative()) original = top / original;
      out.push_back(TrashItem{trashed, original, key_value(text, "DeletionDate"), trashed_size(trashed)});
    }
  }
  return out;
}

Result<fs::path> LinuxTrash::restore(const fs::path& trashed) {
  for (const TrashItem& item : list()) {
    if (item.trashed != trashed) continue;
    struct stat st {};
    // rename would silently replace an existing file, so an occupied place is refused.
    if (lstat_ok(item.original, st)) return fail("Something else is at " + item.original.string() + " now.");
    std::error_code ec;
    // An error here is not looked at, because the rename then fails and reports it.
    fs::create_directories(item.original.parent_path(), ec);
    if (::rename(trashed.c_str(), item.original.c_str()) != 0) return fail(errno_text("Cannot restore"));
    // The item lies at TRASH/files/NAME, so two steps up is its trash folder. The info file goes
    // only after the rename, so a failed restore leaves the item listed.
    const fs::path info = trashed.parent_path().parent_path() / "info" / (trashed.filename().string() + ".trashinfo");
    ::unlink(info.c_str());
    return item.original;
  }
  return fail("That item is not in the trash.");
}

Result<std::int64_t> LinuxTrash::empty() {
  std::int64_t removed = 0;
  std::string first_error;
  for (const auto& [trash, top] : trash_folders()) {
    std::error_code ec;
    // Names are gathered first, so the folder is not changed while it is being read.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(trash / "files", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      entries.push_back(it->path());
    for (const fs::path& e : entries) {
      struct stat st {};
      if (!lstat_ok(e, st)) continue;
      bool gone;
      if (S_ISDIR(st.st_mode)) {
        gone = remove_tree(e, TreeRule{}).complete;  // never follows a link out of the trash
      } else {
        gone = ::unlink(e.c_str()) == 0;
      }
      if (gone) {
        // Counts top entries, not the files inside them. The info file goes only with its item, so
        // one that could not be removed keeps its record.
        ++removed;
        ::unlink((trash / "info" / (e.filename().string() + ".trashinfo")).c_str());
      } else if (first_error.empty()) {
        first_error = "Could not remove " + e.string();
      }
    }
    ::unlink((trash / "directorysizes").c_str());
  }
  // Partial success is success: with three items removed and one stuck the result is 3. The first
  // error is returned only when nothing was removed.
  if (!first_error.empty() && removed == 0) return fail(first_error);
  return removed;
}

}  // namespace tavro::platform

namespace tavro::platform {
std::unique_ptr<Trash> make_trash(const Environment& env, const Clock& clock) {
  return std::make_unique<LinuxTrash>(env, clock);
}
}  // namespace tavro::platform
