#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "fakes/fake_autostart.h"
#include "fakes/fake_file_ownership.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_system_probe.h"
#include "fakes/temp_dir.h"
#include "scan/system_scanner.h"

namespace tavro::scan {

namespace fs = std::filesystem;

// Writes `size` bytes, all equal to `fill`, creating the folders on the way.
inline void write_file(const fs::path& path, std::size_t size, char fill = 'x') {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << std::string(size, fill);
}

// A file of that many zero bytes that takes no room on the disk.
inline void sparse_file(const fs::path& path, std::uintmax_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).close();
  fs::resize_file(path, size);
}

// A scanner over a real temporary home folder and fake machine figures.
class ScanFixture : public ::testing::Test {
 protected:
  ScanFixture() : platform_(tmp_.path() / "home") { fs::create_directories(home()); }

  fs::path home() const { return tmp_.path() / "home"; }
  // Made on first use, so that a test can set the environment first.
  SystemScanner& scanner() {
    if (!scanner_) scanner_.emplace(platform_.services, probe_, autostart_, ownership_);
    return *scanner_;
  }

  fakes::TempDir tmp_;
  fakes::FakePlatform platform_;
  fakes::FakeSystemProbe probe_;
  fakes::FakeAutostart autostart_;
  fakes::FakeFileOwnership ownership_;
  std::optional<SystemScanner> scanner_;
};

// Makes everything written so far look 25 hours old to the scanner: the clock moves instead of
// the files, since a file's status-change time cannot be set back.
inline void age_everything(fakes::FakePlatform& platform) {
  platform.clock.wall = std::chrono::system_clock::now() + std::chrono::hours(25);
}

// A file the scanner sees as changed an hour ago (with the clock of age_everything).
inline void make_fresh(const fs::path& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::hours(24));
}

// Gives the entry (not a link's target) to another user; false when we may not (not root).
inline bool give_away(const fs::path& path) { return ::lchown(path.c_str(), 4242, 4242) == 0; }

// Whether removing entries below the folder is refused for us (it is not for root).
inline bool removal_refused(const fs::path& folder) {
  const fs::path probe = folder / ".probe";
  std::ofstream(probe).put('x');
  std::error_code ec;
  const bool created = fs::exists(probe, ec);
  fs::remove(probe, ec);
  return !created;
}

}  // namespace tavro::scan
