/*
 * Logs each launch request first and then answers it from one shared failure table, so a refused
 * request still shows up in the logs. A test fills the tables, runs the code under test and reads
 * the logs afterwards. The mutex guards the four recording calls only. The lookups and the public
 * fields take no lock, so set or read those while no other thread is using the object.
 */
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_launch.h"

namespace tavro::fakes {

// Records every start instead of starting anything. Lookups come from the maps below, or from
// another AppLaunch (a real one over a temporary folder) when `lookup` is set.
class FakeAppLaunch final : public platform::AppLaunch {
 public:
  struct Start {
    std::string program;
    std::vector<std::string> args;
  };
  std::map<std::string, std::filesystem::path> on_path;  // name → file
  std::vector<platform::DesktopApp> apps;
  std::map<std::string, platform::LaunchError> failures;  // program, URI or entry name → error
  const platform::AppLaunch* lookup = nullptr;

  std::vector<Start> starts;
  std::vector<std::string> uris;
  std::vector<platform::DesktopApp> opened;
  std::vector<std::filesystem::path> shown;  // show_in_folder calls

  platform::LaunchResult start_detached(const std::string& program, const std::vector<std::string>& args) override {
    std::lock_guard lock(mutex_);
    starts.push_back({program, args});
    return outcome(program);
  }
  platform::LaunchResult open_uri(const std::string& uri) override {
    std::lock_guard lock(mutex_);
    uris.push_back(uri);
    return outcome(uri);
  }
  platform::LaunchResult show_in_folder(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex_);
    shown.push_back(path);
    // The failure key here is the path as text, for example an entry under "/tmp/a.txt".
    return outcome(path.string());
  }
  platform::LaunchResult open_desktop_app(const platform::DesktopApp& app) override {
    std::lock_guard lock(mutex_);
    opened.push_back(app);
    return outcome(app.name);
  }
  std::vector<platform::DesktopApp> list_desktop_apps() const override {
    return lookup ? lookup->list_desktop_apps() : apps;
  }
  std::optional<std::filesystem::path> find_on_path(const std::string& name) const override {
    // A set `lookup` answers alone: `on_path` is not tried even when it finds nothing.
    if (lookup) return lookup->find_on_path(name);
    auto it = on_path.find(name);
    if (it == on_path.end()) return std::nullopt;
    return it->second;
  }

 private:
  platform::LaunchResult outcome(const std::string& key) const {
    auto it = failures.find(key);
    // No entry means success, which an empty LaunchResult stands for.
    if (it == failures.end()) return {};
    return std::unexpected(it->second);
  }
  std::mutex mutex_;
};

}  // namespace tavro::fakes
