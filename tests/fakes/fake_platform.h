/*
 * Supplies the basic services a program draws on, namely environment, folders, clock, random bytes
 * and child processes, with answers that do not depend on the machine. FakePlatform builds one of
 * each and bundles them into `services`, which is what code under test receives, while the test
 * steers the concrete fakes beside it. Time moves only when the test moves it, and no process is
 * started. The random source and the process runner lock their calls; the other fakes do not.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavro::fakes {

namespace fs = std::filesystem;

class FakeEnvironment final : public platform::Environment {
 public:
  std::map<std::string, std::string> vars;
  fs::path home_dir = "/home/tester";
  fs::path program;  // what executable() answers

  std::optional<std::string> get(const std::string& name) const override {
    auto it = vars.find(name);
    // A variable set to an empty string is still found; only a missing name gives nullopt.
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  fs::path home() const override { return home_dir; }
  std::string system_name() const override { return "linux"; }
  fs::path executable() const override { return program; }
};

// Folders below one root, laid out like a Linux home.
class FakeKnownFolders final : public platform::KnownFolders {
 public:
  explicit FakeKnownFolders(fs::path home) : home_(std::move(home)) {}
  fs::path downloads() const override { return home_ / "Downloads"; }
  fs::path documents() const override { return home_ / "Documents"; }
  fs::path desktop() const override { return home_ / "Desktop"; }
  fs::path pictures() const override { return home_ / "Pictures"; }
  fs::path videos() const override { return home_ / "Videos"; }
  fs::path music() const override { return home_ / "Music"; }
  fs::path temp() const override { return home_ / "tmp"; }
  fs::path local_app_data() const override { return home_ / ".local/share"; }

 private:
  fs::path home_;
};

// A clock that stands still until moved; local time is UTC so tests read the same everywhere.
class FakeClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point wall = std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} +
                                              std::chrono::hours{9} + std::chrono::minutes{26} +
                                              std::chrono::seconds{53};
  std::chrono::steady_clock::time_point steady{};

  std::chrono::system_clock::time_point now() const override { return wall; }
  std::chrono::steady_clock::time_point steady_now() const override { return steady; }
  LocalTime local(std::chrono::system_clock::time_point t) const override {
    using namespace std::chrono;
    // floor rounds down even before 1970, so `t - day` is never negative. The default time moved
    // on by 1500 ms reads as hour 9, minute 26, second 54 and millisecond 500.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<milliseconds>(t - day)};
    return LocalTime{int(ymd.year()),        int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                     int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count()),
                     int(hms.subseconds().count())};
  }
  // Moves both clocks together so that measured intervals agree with the wall time. Pass no
  // negative step, as a steady clock must not run backwards.
  void advance(std::chrono::milliseconds d) {
    wall += d;
    steady += d;
  }
};

// Deterministic bytes (splitmix64), so every run of a test draws the same tokens and ids, and
// they do not repeat.
class FakeRandom final : public platform::Random {
 public:
  void fill(unsigned char* out, std::size_t size) override {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < size; ++i) {
      // A word is drawn only once its eight bytes are used up, and the rest carries over between
      // calls: filling 3 bytes and then 5 gives the same bytes as filling 8 at once.
      if (left_ == 0) {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        word_ = z ^ (z >> 31);
        left_ = 8;
      }
      // Takes the highest byte first: the shift goes 56, 48 and so on down to 0.
      out[i] = static_cast<unsigned char>(word_ >> (8 * --left_));
    }
  }

 private:
  std::mutex mutex_;
  std::uint64_t state_ = 1;
  std::uint64_t word_ = 0;
  int left_ = 0;
};

// Answers each run from a script; records every call.
class FakeProcessRunner final : public platform::ProcessRunner {
 public:
  struct Call {
    std::vector<std::string> args;
    platform::RunOptions options;
  };
  std::vector<Call> calls;
  // Until a test replaces this, each run fails as a program that could not be started.
  std::function<platform::RunResult(const std::vector<std::string>&)> respond =
      [](const std::vector<std::string>&) {
        return platform::RunResult(std::unexpected(
            platform::RunError{platform::RunFailure::kNotStarted, "no such program", {}}));
      };

  platform::RunResult run(const std::vector<std::string>& args, const platform::RunOptions& options) override {
    std::lock_guard lock(mutex_);
    calls.push_back({args, options});
    // Runs with the lock held, so `respond` must not call run() or popen() on this runner.
    return respond(args);
  }
  Result<std::unique_ptr<platform::StartedProcess>> popen(const std::vector<std::string>& args,
                                                          const platform::RunOptions& options) override {
    std::lock_guard lock(mutex_);
    // The call is recorded although popen always fails, so a test can still check the arguments.
    calls.push_back({args, options});
    return fail("popen is not scripted");
  }

 private:
  std::mutex mutex_;
};

// A complete fake platform rooted at a home folder.
struct FakePlatform {
  // Gives the environment and the known folders the same home. Nothing is created on disk.
  explicit FakePlatform(fs::path home = "/home/tester") : folders(home) { env.home_dir = home; }
  FakeEnvironment env;
  FakeKnownFolders folders;
  FakeClock clock;
  FakeRandom random;
  FakeProcessRunner runner;
  // Declared last because it is built from the members above, which must exist first.
  platform::Platform services{env, folders, clock, random, runner};
};

}  // namespace tavro::fakes
