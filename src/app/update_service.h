#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/update_client.h"
#include "base/json.h"
#include "platform/app_launch.h"
#include "platform/clock.h"
#include "platform/installation.h"

namespace tavro::app {

// "1.2", "v1.2.0" and the like as up to four numbers; a text that cannot be read that way is (0).
std::vector<long long> version_numbers(std::string_view text);
bool is_newer(std::string_view candidate, std::string_view current);

// Starts program once the process `pid` (this one) has ended: a shell waits for it to go, then
// runs the program. The path ($0) and the id ($1) are arguments, never part of the command text.
inline constexpr const char* RESTART_SCRIPT =
    "case \"$1\" in ''|*[!0-9]*|0|1) ;; *) while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done ;; esac; exec \"$0\"";
platform::LaunchResult restart_after_exit(platform::AppLaunch& launch, const std::filesystem::path& program, long pid);

struct UpdateConfig {
  std::string manifest_url;
  std::string website_url;
  TlsOptions tls;
  std::filesystem::path updates_dir;
  std::chrono::milliseconds check_limit{4000};
  std::chrono::milliseconds download_stall{15000};
  std::chrono::milliseconds exit_delay{1200};
};

// The update check, the verified download and the swap of the running build. The state is
// one record that get_update_progress copies while a download runs on another thread.
class UpdateService {
 public:
  // restart(program) starts the program again once this process has ended; end_process ends
  // this process (both are the caller's, so that tests can watch them).
  UpdateService(UpdateConfig config, platform::Installation installation, platform::Clock& clock,
                std::function<void(const std::filesystem::path& program)> restart, std::function<void()> end_process);
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  // The manifest's values, with their defaults filled in.
  struct Manifest {
    std::string version, exe_url, notes, website_url, sha256;
    std::int64_t size_bytes = 0;
  };

  Json check_for_update(bool force = false);
  Json get_update_progress() const;
  Json download_and_install_update();

 private:
  struct State {
    std::string phase = "idle";
    int pct = 0;
    std::string msg;
    std::optional<std::string> tmp_exe;
    std::optional<std::string> latest;
  };
  Result<Manifest> fetch_manifest();
  void set(const std::string& phase, int pct, const std::string& msg);
  Json fail_install(const std::string& error);
  Result<void> swap_in(const std::filesystem::path& download);

  UpdateConfig config_;
  platform::Installation installation_;
  platform::Clock& clock_;
  std::function<void(const std::filesystem::path&)> restart_;
  std::function<void()> end_process_;
  mutable std::mutex mutex_;
  State state_;
  std::atomic<bool> installing_{false};
  std::jthread exit_thread_;
};

}  // namespace tavro::app
