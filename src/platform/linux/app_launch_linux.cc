/*
 * Starts other programs without a shell and reads the desktop's menu entries. Programs and URIs
 * all go through start_detached, which resolves a bare name on PATH, spawns the program and leaves
 * a background thread to collect its exit. URIs and folders are handed to helper programs found
 * the same way. Menu listing walks the data folders from the user's to the system's, and
 * split_exec turns each Exec value into the argument vector that open_desktop_app later starts
 * unchanged.
 */
#include "platform/linux/app_launch_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "base/text.h"
#include "platform/linux/desktop_entry.h"

extern char** environ;

#include "base/file_text.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

// Only ENOENT sets the error's first field, the same value callers get when a PATH search finds
// nothing; other errors, such as EACCES, leave it false.
std::unexpected<LaunchError> launch_error(int err, const std::string& what) {
  return std::unexpected(LaunchError{err == ENOENT, what + ": " + std::strerror(err)});
}

// Reaps the child when it ends, so that a program the user closes leaves no zombie behind.
void reap_later(pid_t pid) {
  // The thread is detached because a launched program may run for hours and no caller waits for
  // it. A signal can interrupt waitpid before the child ends, hence the retry on EINTR.
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Returns 0 or an error number, as the posix_spawn family does; errno is not consulted. After both
// objects are initialised, each step runs only while e is 0, so the first failure is the one
// returned and both destroy calls are still reached.
int spawn_detached(const fs::path& program, const std::vector<std::string>& args, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int e = ::posix_spawn_file_actions_init(&actions)) return e;
  if (int e = ::posix_spawnattr_init(&attr)) {
    ::posix_spawn_file_actions_destroy(&actions);
    return e;
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  int e = 0;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (e == 0) e = ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // Closes descriptors from 3 upward in the child, so the program does not hold our files, sockets
  // or pipes open after we close them.
  if (e == 0) e = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // A blocked mask and ignored signals survive exec. Without these two resets, a program started
  // from a thread that blocks SIGTERM would not react to it either.
  if (e == 0) e = ::posix_spawnattr_setsigmask(&attr, &none);
  if (e == 0) e = ::posix_spawnattr_setsigdefault(&attr, &all);
  // A session of its own: the program outlives us and never gets our terminal's signals.
  if (e == 0)
    e = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The vector borrows pointers into first and args, so both must stay alive and unchanged until
  // posix_spawn returns. The closing nullptr marks the end of the list.
  std::vector<char*> argv;
  const std::string first = program.string();
  argv.push_back(const_cast<char*>(first.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (e == 0) e = ::posix_spawn(pid, first.c_str(), &actions, &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  return e;
}

bool is_executable_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Every .desktop file below dir, with its desktop-file id (the relative path, "/" as "-").
std::vector<std::pair<std::string, fs::path>> desktop_files(const fs::path& dir) {
  std::vector<std::pair<std::string, fs::path>> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Passing ec keeps an unreadable entry from throwing; the next increment sets ec afresh, so
    // only a failed step of the walk ends it, keeping what was found so far.
    if (it->path().extension() != ".desktop" || !it->is_regular_file(ec)) continue;
    std::string id = it->path().lexically_relative(dir).string();
    std::replace(id.begin(), id.end(), '/', '-');
    out.emplace_back(std::move(id), it->path());
  }
  // Directory order is unspecified. Sorting makes the listing repeatable and settles which file
  // wins when two in one root share an id, as "a/b.desktop" and "a-b.desktop" do.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return out;
}

}  // namespace

// A single pass with two flags: quoted, and in_arg for an argument that has begun. For example,
// `sh -c "echo 50%%" %U` gives "sh", "-c" and "echo 50%"; the %U adds no text, so no fourth
// argument remains.
std::vector<std::string> split_exec(std::string_view exec) {
  std::vector<std::string> out;
  std::string arg;
  bool in_arg = false;
  bool quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        // Only the quoting ends here, not the argument: `"a b"c` becomes the single argument "a
        // bc".
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1]) != nullptr) {
        arg += exec[++i];
      } else if (c == '%' && i + 1 < exec.size()) {
        // Field codes have no meaning inside quotes; removed there too, so none reaches a program.
        if (exec[++i] == '%') arg += '%';
      } else {
        arg += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (in_arg) out.push_back(std::exchange(arg, {}));
      in_arg = false;
      continue;
    }
    in_arg = true;
    if (c == '"') {
      quoted = true;
    } else if (c == '%' && i + 1 < exec.size()) {
      // "%%" is a percent sign; any other field code stands for files, URLs, the icon, the name
      // or the entry's path, none of which a plain start passes.
      if (exec[++i] == '%') arg += '%';
    } else {
      arg += c;
    }
  }
  if (in_arg && !arg.empty()) out.push_back(std::move(arg));
  // An argument that was only a field code disappears with it.
  std::erase(out, std::string());
  return out;
}

LinuxAppLaunch::LinuxAppLaunch(const Environment& env) : env_(env) {}

// Accepts bare names only; a name with a slash would reach outside the PATH folders once joined to
// one. The first folder holding an executable regular file wins.
std::optional<fs::path> LinuxAppLaunch::find_on_path(const std::string& name) const {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." ||
      name == "..") {
    return std::nullopt;
  }
  const std::string path = env_.get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  for (const std::string& dir : split(path, ":")) {
    // Empty and relative entries would mean the current folder, which is never ours to trust.
    if (dir.empty() || !fs::path(dir).is_absolute()) continue;
    const fs::path candidate = fs::path(dir) / name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// A program containing a slash skips the PATH search and is used as given. Success means that the
// program was started; its later exit status is discarded by reap_later.
LaunchResult LinuxAppLaunch::start_detached(const std::string& program, const std::vector<std::string>& args) {
  fs::path resolved = program;
  if (program.find('/') == std::string::npos) {
    auto found = find_on_path(program);
    if (!found) return std::unexpected(LaunchError{true, "No such program: " + program});
    resolved = *found;
  }
  pid_t pid = -1;
  if (int e = spawn_detached(resolved, args, &pid)) return launch_error(e, resolved.string());
  reap_later(pid);
  return {};
}

LaunchResult LinuxAppLaunch::open_uri(const std::string& uri) {
  // A URI that looks like an option would be read as one by the handler.
  if (uri.empty() || uri.front() == '-') return std::unexpected(LaunchError{false, "Not a URI: " + uri});
  if (find_on_path("xdg-open")) return start_detached("xdg-open", {uri});
  if (find_on_path("gio")) return start_detached("gio", {"open", uri});
  return std::unexpected(LaunchError{true, "No default handler (xdg-open or gio) found"});
}

std::string file_address(const fs::path& path) { return file_uri(path); }

LaunchResult LinuxAppLaunch::show_in_folder(const fs::path& path) {
  // A file address has no way to express a path relative to the current folder.
  if (!path.is_absolute()) return std::unexpected(LaunchError{false, "Not an absolute path: " + path.string()});
  // The address is percent-encoded, so it stays one array element for dbus-send.
  const bool bus = env_.get("DBUS_SESSION_BUS_ADDRESS").has_value();
  if (bus && find_on_path("dbus-send")) {
    auto shown = start_detached("dbus-send", {"--session", "--dest=org.freedesktop.FileManager1", "--type=method_call",
                                              "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                                              "array:string:" + file_address(path), "string:"});
    // A failed start of dbus-send is not reported; control falls through to opening the parent
    // folder instead.
    if (shown) return shown;
  }
  return open_uri(file_address(path.parent_path()));
}

LaunchResult LinuxAppLaunch::open_desktop_app(const DesktopApp& app) {
  if (app.exec.empty()) return std::unexpected(LaunchError{false, "The entry has no command"});
  // The emptiness check above must come first, since both front() and begin() + 1 need at least
  // one element.
  return start_detached(app.exec.front(), {app.exec.begin() + 1, app.exec.end()});
}

std::vector<DesktopApp> LinuxAppLaunch::list_desktop_apps() const {
  fs::path data_home = env_.home() / ".local/share";
  if (auto v = env_.get("XDG_DATA_HOME"); v && fs::path(*v).is_absolute()) data_home = *v;
  std::vector<fs::path> roots{data_home};
  std::string dirs = env_.get("XDG_DATA_DIRS").value_or("");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  for (const std::string& d : split(dirs, ":")) {
    if (fs::path(d).is_absolute()) roots.emplace_back(d);
  }

  std::vector<DesktopApp> out;
  std::set<std::string> seen;
  for (const fs::path& root : roots) {
    for (auto& [id, file] : desktop_files(root / "applications")) {
      // The id is recorded before the file is read or filtered. Moved below the filters, a hidden
      // user entry would no longer shadow the system entry with the same id.
      if (!seen.insert(id).second) continue;
      std::ifstream in(file, std::ios::binary);
      if (!in) continue;
      std::ostringstream text;
      text << in.rdbuf();
      const DesktopEntry entry = parse_desktop_entry(text.str());
      if (entry.hidden || entry.no_display || entry.type != "Application") continue;
      std::vector<std::string> exec = split_exec(entry.exec);
      // An Exec value made up only of field codes leaves nothing to run, so the entry is dropped.
      if (exec.empty()) continue;
      std::string name = entry.name.empty() ? file.stem().string() : entry.name;
      out.push_back(DesktopApp{std::move(name), std::move(exec), file});
    }
  }
  return out;
}

}  // namespace tavro::platform
