#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_services.h"
#include "app/confirmations.h"
#include "app/data_paths.h"
#include "app/method_table.h"
#include "app/push_target.h"
#include "base/task_group.h"
#include "platform/platform.h"

namespace tavro::storage {
class Database;
}
namespace tavro::scan {
class SystemScanner;
class ScanService;
}  // namespace tavro::scan
namespace tavro::assistant {
class ModelClient;
class ModelStartup;
class SystemQueries;
class GuardedOpen;
class ChatDispatcher;
class UserMemory;
class GameAdvisor;
class AgentCache;
}  // namespace tavro::assistant
namespace tavro::diagnostics {
class InventoryQueries;
class PowerTools;
class SnapshotStore;
}  // namespace tavro::diagnostics
namespace tavro::files {
class Organizer;
}
namespace tavro::monitor {
class Sampler;
class MonitorHudAPI;
class HudSystem;
class HudWindowOps;
}  // namespace tavro::monitor

namespace tavro::launcher {
class LauncherModule;
}
namespace tavro::platform {
class LoginItem;
}

namespace tavro::app {

struct InsightsState;
struct DiagnosticsParts;
class UpdateService;

// The facade the main page talks to: a table of bridge methods plus the state they share.
// Created once before the main window; set_window binds it to the window and starts its
// background work.
class AgentAPI {
 public:
  explicit AgentAPI(AppServices services);
  ~AgentAPI();
  AgentAPI(const AgentAPI&) = delete;
  AgentAPI& operator=(const AgentAPI&) = delete;

  // A call from the page: runs on a worker thread of its own and answers through done (on that
  // thread). Every call is answered.
  void call_async(std::string method, Json args, std::function<void(CallResult)> done);
  // The same on the calling thread.
  CallResult call(const std::string& method, const Json& args) const { return methods_.call(method, args); }

  // A call from the HUD page to its own facade (MonitorHudAPI), answered like call_async.
  void call_hud_async(std::string method, Json args, std::function<void(CallResult)> done);
  // The HUD window, once it exists: the HUD facade and the HUD operations act on it.
  void attach_hud(monitor::HudWindowOps& window);
  monitor::HudSystem& hud_system() { return *hud_system_; }
  monitor::MonitorHudAPI& hud_api() { return *hud_api_; }
  const platform::Environment& environment() const { return services_.platform.env; }

  // Binds the facade to the main window (the push target) and starts its background threads.
  // For the entry routine only; it is not a bridge method.
  void set_window(PushTarget* window);

  // Pushes into the main page. Dropped silently before set_window and when undeliverable.
  void _js(std::string_view function, const std::optional<Json>& argument = std::nullopt);

  // Shows a desktop notification; a failure is ignored.
  void _show_notification(const std::string& title, const std::string& message);

  // What the facade may do to the main window; only the desktop has one. Each operation posts
  // to the toolkit thread.
  struct MainWindowOps {
    std::function<void()> show_and_restore;
    std::function<void()> minimize;
  };
  void set_main_window_ops(std::optional<MainWindowOps> ops);
  // Quick chat, from the tray, the launcher or the page: the main window to the front on the
  // assistant page. Never fails.
  void quick_chat();

  PendingConfirmations& pending_confirmations() { return pending_; }
  const MethodTable& methods() const { return methods_; }
  const DataPaths& paths() const { return services_.paths; }
  scan::ScanService& scans() { return *scans_; }
  monitor::Sampler& sampler() { return *sampler_; }
  // The schedule and health watches (tests drive them with their own timer).
  InsightsState& insights() { return *insights_; }
  launcher::LauncherModule& launcher() { return *launcher_; }

 private:
  std::atomic<bool> notify_failure_logged_{false};
  Json confirm_action(const std::string& token);
  bool open_report(const std::string& uri);
  void add_scan_methods();
  void add_monitor_methods();
  void add_hud_methods();
  void add_own_usage_methods();
  void add_chat();
  void make_assistant_parts();
  void add_assistant_methods();
  bool minimize_main_window();
  void make_file_tools();      // cleanup_methods.cc
  void add_cleanup_methods();  // cleanup_methods.cc
  void add_guarded_methods();  // guarded_methods.cc
  void add_storage_methods();  // storage_methods.cc
  Json run_cleanup(const std::vector<std::string>& paths) const;
  Json close_app(const std::string& name, const std::string& confirm_token);
  Json empty_recycle_bin(const std::string& confirm_token);
  void add_insights_methods();
  void start_watches();
  void make_watches();
  void apply_history_retention();
  std::optional<Json> score_change_reply(const std::string& message);
  void add_diagnostics_methods();
  void make_organizer();
  void add_organizer_methods();
  std::optional<Json> summarize_downloads(const std::filesystem::path& folder);
  void add_launcher_methods();
  void add_update_methods();

  AppServices services_;
  MethodTable methods_;
  MethodTable hud_methods_;
  PendingConfirmations pending_;
  std::atomic<PushTarget*> window_{nullptr};
  std::unique_ptr<files::Organizer> organizer_;  // before the scan job, whose summary uses it
  std::unique_ptr<scan::SystemScanner> scanner_;
  std::unique_ptr<struct FileTools> tools_;  // the files subsystem's services
  std::unique_ptr<scan::ScanService> scans_;
  std::unique_ptr<monitor::Sampler> sampler_;
  std::unique_ptr<monitor::MonitorHudAPI> hud_api_;
  std::unique_ptr<monitor::HudSystem> hud_system_;
  std::unique_ptr<assistant::UserMemory> memory_;
  std::unique_ptr<assistant::GameAdvisor> advisor_;
  std::unique_ptr<assistant::AgentCache> agent_cache_;
  std::mutex window_ops_mutex_;
  std::optional<MainWindowOps> window_ops_;
  std::unique_ptr<assistant::ModelClient> model_;
  std::unique_ptr<assistant::ModelStartup> model_startup_;  // after the client: stopped first
  std::unique_ptr<assistant::SystemQueries> queries_;
  std::unique_ptr<assistant::GuardedOpen> guarded_open_;
  std::unique_ptr<DiagnosticsParts> diagnostics_;
  std::unique_ptr<assistant::ChatDispatcher> chat_;  // after what it uses: stopped first
  std::unique_ptr<diagnostics::InventoryQueries> inventory_;
  std::unique_ptr<diagnostics::PowerTools> power_;
  std::unique_ptr<diagnostics::SnapshotStore> snapshots_;
  std::unique_ptr<InsightsState> insights_;  // the watches: stopped before what they use goes away
  std::unique_ptr<launcher::LauncherModule> launcher_;
  std::unique_ptr<platform::LoginItem> login_item_;
  std::unique_ptr<UpdateService> update_;
  std::atomic<bool> hud_attached_{false};
  TaskGroup calls_;  // declared last: destroyed first, so calls in flight end before the rest
};

}  // namespace tavro::app
