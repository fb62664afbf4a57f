/*
 * Builds the Linux service objects that the program reaches through one LinuxPlatform. The small
 * services are defined here: environment lookups, user folders, clocks, random bytes and a
 * notifier that only refuses; the larger ones come from their own headers. The constructor creates
 * the environment first, because the folder, autostart and app launch objects are built from it,
 * and then groups five services into one Platform. Folder and variable lookups are not cached, so
 * each call reads the environment, and where needed user-dirs.dirs, again.
 */
#include "platform/linux/linux_platform.h"

#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "base/text.h"
#include "platform/linux/autostart_linux.h"
#include "platform/linux/file_ownership_linux.h"
#include "platform/linux/hardware_facts_linux.h"
#include "platform/linux/app_launch_linux.h"
#include "platform/linux/metrics_source_linux.h"
#include "platform/linux/network_info_linux.h"
#include "platform/linux/process_stats_linux.h"
#include "platform/linux/system_facts_linux.h"
#include "platform/linux/system_probe_linux.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

class LinuxEnvironment final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  }

  // The order is a non-empty HOME, then the password database entry of the real user id, then /.
  // getpwuid returns a pointer to static storage, so the directory is copied into a path at once.
  fs::path home() const override {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::path("/");
  }

  std::string system_name() const override { return "linux"; }

  long process_id() const override { return static_cast<long>(::getpid()); }

  // /proc/self/exe is the kernel's link to the running binary. If it cannot be read the result is
  // an empty path, not an exception, so callers have to test for that.
  fs::path executable() const override {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
  }
};

// The XDG user folders: ~/.config/user-dirs.dirs lines such as XDG_DOWNLOAD_DIR="$HOME/Downloads";
// a folder that is not listed falls back to its English name in the home folder.
class LinuxKnownFolders final : public KnownFolders {
 public:
  explicit LinuxKnownFolders(const Environment& env) : env_(env) {}

  fs::path downloads() const override { return user_dir("XDG_DOWNLOAD_DIR", "Downloads"); }
  fs::path documents() const override { return user_dir("XDG_DOCUMENTS_DIR", "Documents"); }
  fs::path desktop() const override { return user_dir("XDG_DESKTOP_DIR", "Desktop"); }
  fs::path pictures() const override { return user_dir("XDG_PICTURES_DIR", "Pictures"); }
  fs::path videos() const override { return user_dir("XDG_VIDEOS_DIR", "Videos"); }
  fs::path music() const override { return user_dir("XDG_MUSIC_DIR", "Music"); }

  fs::path temp() const override {
    if (auto t = env_.get("TMPDIR"); t && !t->empty()) return fs::path(*t);
    return fs::path("/tmp");
  }

  fs::path local_app_data() const override { return xdg_home("XDG_DATA_HOME", ".local/share"); }

 private:
  fs::path xdg_home(const char* var, const char* fallback) const {
    // A relative value is treated like an unset one: with XDG_CONFIG_HOME=conf the result is still
    // .config below the home folder.
    if (auto v = env_.get(var); v && !v->empty() && fs::path(*v).is_absolute()) return fs::path(*v);
    return env_.home() / fallback;
  }

  // Scans user-dirs.dirs from the top and returns at the first line for the key that has a usable
  // value. If the file cannot be opened, getline fails at once and the fallback name is used.
  fs::path user_dir(const std::string& key, const char* fallback) const {
    const fs::path home = env_.home();
    std::ifstream in(xdg_home("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      const std::string_view t = trim(line);
      // The = is part of the match, so a longer key with the same beginning does not count. A line
      // commented out with # fails here too.
      if (!t.starts_with(key + "=")) continue;
      std::string value(t.substr(key.size() + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // Cutting the five characters of $HOME from $HOME/Downloads leaves /Downloads. relative_path
      // then drops the leading slash, because joining an absolute path would replace home instead
      // of extending it.
      if (value.starts_with("$HOME")) return home / fs::path(value.substr(5)).relative_path();
      // A value in neither form, such as a bare relative path, does not end the search; the loop
      // goes on to the next line.
      if (fs::path(value).is_absolute()) return fs::path(value);
    }
    return home / fallback;
  }

  // Held by reference, so the environment must outlive this object. LinuxPlatform declares env_
  // before folders_, which destroys them in the right order.
  const Environment& env_;
};

class LinuxClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point steady_now() const override { return std::chrono::steady_clock::now(); }
  LocalTime local(std::chrono::system_clock::time_point t) const override { return to_local_time(t); }
};

class LinuxRandom final : public Random {
 public:
  // getrandom may deliver fewer bytes than asked for, so the loop advances by what arrived until
  // the buffer is full. A call interrupted by a signal is repeated; another error throws, so a
  // partly filled buffer is not mistaken for a full one. A size of zero makes no call.
  void fill(unsigned char* out, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = getrandom(out + done, size - done, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error("getrandom failed");
      }
      done += static_cast<std::size_t>(n);
    }
  }
};

// A process without a desktop session (the command line, the benchmarks) shows no notifications.
class NoNotifier final : public Notifier {
 public:
  Result<void> notify(const std::string&, const std::string&) override {
    return fail("notifications are not shown by this program");
  }
};

}  // namespace

// Members are initialised in the order the header declares them, whatever the order of this list.
// A null notifier is replaced by NoNotifier, so notifier() has an object to return either way.
LinuxPlatform::LinuxPlatform(std::unique_ptr<Notifier> notifier)
    : env_(std::make_unique<LinuxEnvironment>()),
      folders_(std::make_unique<LinuxKnownFolders>(*env_)),
      clock_(std::make_unique<LinuxClock>()),
      random_(std::make_unique<LinuxRandom>()),
      runner_(make_linux_process_runner()),
      services_(std::make_unique<Platform>(Platform{*env_, *folders_, *clock_, *random_, *runner_})),
      probe_(std::make_unique<LinuxSystemProbe>()),
      autostart_(std::make_unique<LinuxAutostart>(*env_)),
      ownership_(std::make_unique<LinuxFileOwnership>()),
      notifier_(notifier ? std::move(notifier) : std::make_unique<NoNotifier>()),
      metrics_(std::make_unique<LinuxMetricsSource>()),
      process_stats_(std::make_unique<LinuxProcessStats>()),
      network_(std::make_unique<LinuxNetworkInfo>()),
      facts_(std::make_unique<LinuxSystemFacts>()),
      app_launch_(std::make_unique<LinuxAppLaunch>(*env_)),
      hardware_(std::make_unique<LinuxHardwareFacts>()) {}

LinuxPlatform::~LinuxPlatform() = default;

}  // namespace tavro::platform
