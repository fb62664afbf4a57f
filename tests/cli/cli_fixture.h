#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/temp_dir.h"
#include "platform/linux/linux_platform.h"
#include "platform/process_runner.h"

namespace tavro::cli {

namespace fs = std::filesystem;

// A small prepared home for the command line: the environment points every folder it may use
// into a temp folder, so the child processes never touch the real user's data.
class CliHome : public ::testing::Test {
 protected:
  CliHome() : runner_(platform::make_linux_process_runner()) {
    fs::create_directories(home() / "Downloads");
    setenv("HOME", home().c_str(), 1);
    setenv("TAVRO_DATA_DIR", data().c_str(), 1);
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
      setenv(var, (tmp_.path() / "xdg" / var).c_str(), 1);
    unsetenv("TAVRO_TEST_HOOKS");
    unsetenv("TAVRO_TEST_SCAN_HOLD");
  }

  fs::path home() const { return tmp_.path() / "home"; }
  fs::path data() const { return tmp_.path() / "data"; }
  fs::path downloads() const { return home() / "Downloads"; }

  static void write(const fs::path& path, std::size_t size, char fill) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
  }

  // Runs tavro-cli with the arguments to its end.
  platform::RunOutput cli(std::vector<std::string> args) {
    args.insert(args.begin(), TAVRO_CLI);
    platform::RunOptions options;
    options.timeout = std::chrono::minutes(2);
    auto run = runner_->run(args, options);
    EXPECT_TRUE(run.has_value()) << (run ? "" : run.error().message);
    return run ? *run : platform::RunOutput{};
  }

  // Starts a scan that waits at its first step of the duplicate search while the hold file is
  // there; Downloads gets a file for it to search.
  fs::path hold_scans() {
    write(downloads() / "held.bin", 60000, 'h');
    const fs::path hold = tmp_.path() / "hold";
    std::ofstream(hold).put('x');
    setenv("TAVRO_TEST_HOOKS", "1", 1);
    setenv("TAVRO_TEST_SCAN_HOLD", hold.c_str(), 1);
    return hold;
  }

  fakes::TempDir tmp_;
  std::unique_ptr<platform::ProcessRunner> runner_;
};

}  // namespace tavro::cli
