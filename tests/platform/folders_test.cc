/*
 * Checks where the platform looks for the user's folders and where the program's data folder ends
 * up. The Linux test changes the real process environment through ScopedEnv and writes a user-dirs
 * file below a temporary home, then reads the answers through LinuxPlatform. The data folder test
 * needs neither, as it sets variables in a fake platform.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "platform/data_folder.h"
#include "platform/linux/linux_platform.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

// Sets variables of the real environment for one test and puts the old values back.
class ScopedEnv {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first change of a name saves its old value. XDG_DATA_HOME is set twice below, and
    // saving again would restore the test's own first value.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      // Copied into a string because a later setenv may invalidate the pointer from getenv.
      // nullopt records that the variable was not set, so the destructor removes it instead of
      // leaving it empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(LinuxKnownFolders, UserDirsFileWithFallbacks) {
  fakes::TempDir home;
  // Declared after home, so it is destroyed first: HOME points back to its old place before the
  // folder goes.
  ScopedEnv env;
  env.set("HOME", home.path().string());
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("XDG_DATA_HOME", "relative/is/ignored");
  env.set("TMPDIR", std::nullopt);
  fs::create_directories(home / ".config");
  std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                 << "XDG_DOWNLOAD_DIR=\"$HOME/Ladungen\"\n"
                                                 << "  XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
                                                 << "XDG_MUSIC_DIR=\"not/absolute\"\n";

  LinuxPlatform linux_platform;
  const KnownFolders& folders = linux_platform.services().folders;
  EXPECT_EQ(folders.downloads(), home / "Ladungen");
  EXPECT_EQ(folders.documents(), fs::path("/srv/docs"));
  // The file's entry for music is not an absolute path and pictures has no entry at all; both fall
  // back to the usual name below the home folder.
  EXPECT_EQ(folders.music(), home / "Music");
  EXPECT_EQ(folders.pictures(), home / "Pictures");
  EXPECT_EQ(folders.temp(), fs::path("/tmp"));
  EXPECT_EQ(folders.local_app_data(), home / ".local/share");

  // The same folders object must give the new answers, so the variables are read at each call and
  // not kept from construction.
  env.set("XDG_DATA_HOME", "/data/xdg");
  env.set("TMPDIR", "/var/tmp/mine");
  EXPECT_EQ(folders.local_app_data(), fs::path("/data/xdg"));
  EXPECT_EQ(folders.temp(), fs::path("/var/tmp/mine"));
}

TEST(DataFolder, OverrideElseAppFolderInLocalData) {
  fakes::FakePlatform fake("/home/tester");
  EXPECT_EQ(data_folder(fake.env, fake.folders), fs::path("/home/tester/.local/share/Dovrakel"));
  // An override that is set but empty counts as not set.
  fake.env.vars[kDataDirOverride] = "";
  EXPECT_EQ(data_folder(fake.env, fake.folders), fs::path("/home/tester/.local/share/Dovrakel"));
  fake.env.vars[kDataDirOverride] = "/tmp/tavro-data";
  EXPECT_EQ(data_folder(fake.env, fake.folders), fs::path("/tmp/tavro-data"));
}

}  // namespace
}  // namespace tavro::platform
