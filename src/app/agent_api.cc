/*
 * Assembles the object behind the main page and governs its lifetime. The constructor builds the
 * parts, connects them through callbacks that capture this, and fills methods_ with the named
 * calls the page may make. Calls then run as tasks in calls_, look their method up in a table and
 * answer through a callback, while scans push to the page through _js. Background work waits for
 * set_window, and the destructor takes things down in a fixed order so that no task outlives the
 * members it uses.
 */
#include "app/agent_api.h"

#include "app/file_tools.h"
#include "app/diagnostics_parts.h"
#include "app/profile_methods.h"
#include "app/settings_methods.h"
#include "app/watches_state.h"
#include "diagnostics/inventory.h"
#include "diagnostics/power.h"
#include "app/test_hooks.h"
#include "app/update_service.h"
#include "assistant/agent_cache.h"
#include "assistant/chat_dispatcher.h"
#include "assistant/game_advisor.h"
#include "assistant/user_memory.h"
#include "assistant/guarded_open.h"
#include "assistant/model_client.h"
#include "assistant/queries.h"
#include "assistant/model_client_startup.h"
#include "base/error_log.h"
#include "files/organizer.h"
#include "launcher/floating_launcher.h"
#include "monitor/hud_api.h"
#include "monitor/hud_system.h"
#include "monitor/sampler.h"
#include "platform/login_item.h"
#include "scan/report.h"
#include "scan/scan_service.h"
#include "scan/system_scanner.h"
#include "storage/database.h"

namespace tavro::app {

// Order matters where a part is dereferenced on the spot: *scanner_ must exist before scans_, and
// *model_ before model_startup_. The callbacks differ, since they look at members such as
// agent_cache_ and memory_ only when they run.
AgentAPI::AgentAPI(AppServices services) : services_(std::move(services)), pending_(services_.platform.random) {
  make_assistant_parts();
  scanner_ = std::make_unique<scan::SystemScanner>(services_.platform, services_.probe, services_.autostart,
                                                   services_.ownership);
  make_organizer();
  scan::ScanHooks hooks;
  // Both hooks go back through this object, so a scan with no window bound still runs and its
  // pushes are simply dropped.
  hooks.push = [this](std::string_view fn, const std::optional<Json>& arg) { _js(fn, arg); };
  hooks.notify = [this](const std::string& title, const std::string& message) { _show_notification(title, message); };
  hooks.render_report = [](const scan::ScanRecord& record) { return scan::report::generate(record); };
  hooks.summarize_folder = [this](const std::filesystem::path& folder) { return summarize_downloads(folder); };
  // Passing the finished record is what puts its figures into the context text; the build at
  // start-up passes none.
  hooks.refresh_context = [this](const OrderedJson& record) { agent_cache_->build_cache(&record); };
  hooks.drive_label = services_.probe.system_drive().string();
  hooks.progress_for_testing = scan_hold_for_testing(services_.platform.env);
  scans_ = std::make_unique<scan::ScanService>(*scanner_, services_.db, services_.platform, services_.paths.reports,
                                               std::move(hooks));
  sampler_ = std::make_unique<monitor::Sampler>(services_.metrics, services_.probe, services_.platform.clock);
  hud_api_ = std::make_unique<monitor::MonitorHudAPI>(
      monitor::HudSources{services_.metrics, services_.probe, services_.process_stats, services_.platform.clock});
  hud_system_ = std::make_unique<monitor::HudSystem>();
  assistant::ModelSources model_sources;
  // The setting is read from the database whenever the callback runs, so a change takes effect
  // without rebuilding the client.
  model_sources.ai_enabled = [&db = services_.db] { return db.get_setting("ai_enabled"); };
  model_sources.knowledge = [this]() -> Result<std::string> { return agent_cache_->load_cache(); };
  model_sources.user_facts = [this] { return memory_->recall_for_prompt(); };
  model_ = std::make_unique<assistant::ModelClient>(services_.platform.clock, std::move(model_sources),
                                                    services_.model_server);
  // The warm-up's hardware preload joins through its hooks: the System Info page then finds the
  // hardware record ready, and the game advisor its machine specs.
  assistant::WarmUpHooks warm_up;
  // Neither preload looks at its stop token, so one that has begun runs to its end. The inventory
  // may be absent and is checked for; advisor_ is made unconditionally by make_assistant_parts.
  warm_up.preload_hardware = [this](std::stop_token) {
    if (inventory_) inventory_->get_hardware_info();
  };
  warm_up.preload_game_specs = [this](std::stop_token) { advisor_->get_pc_specs(); };
  model_startup_ = std::make_unique<assistant::ModelStartup>(*model_, std::move(warm_up));

  make_file_tools();
  add_settings_methods(methods_, services_.db, services_.startup_notice);
  add_cleanup_methods();
  add_guarded_methods();
  add_storage_methods();
  add_profile_methods(methods_, services_.db, services_.paths, services_.platform.env, services_.launch);
  methods_.add("confirm_action", {{"token", std::nullopt}},
               [this](const MethodArgs& a) { return confirm_action(a.text(0)); });
  add_scan_methods();
  add_monitor_methods();
  add_hud_methods();
  add_own_usage_methods();
  methods_.add("get_ai_status", {}, [this](const MethodArgs&) { return model_->get_ai_status(); });
  add_diagnostics_methods();
  add_chat();
  add_assistant_methods();
  add_insights_methods();
  add_organizer_methods();
  launcher_ = std::make_unique<launcher::LauncherModule>(services_.db);
  login_item_ = platform::make_login_item(services_.platform.env);
  add_launcher_methods();
  add_update_methods();
}

// The watches and the launcher are dealt with first because both are created late in the
// constructor's work and lean on the rest. The window pointer is cleared last, so calls that
// finish during the wait can still push to the page.
AgentAPI::~AgentAPI() {
  if (insights_) insights_->stop();
  if (launcher_) launcher_->attach(nullptr, {});
  // Model requests in flight end now, so that quitting never waits out their time limit.
  model_->stop();
  // Reset by hand because member destruction would reach chat_ and model_startup_ only after
  // calls_, whereas here they end before the wait.
  chat_.reset();
  model_startup_.reset();
  // The tasks hold a plain this pointer, so every one must have finished before the members are
  // destroyed.
  calls_.wait_all();
  window_.store(nullptr);
}

// The failure flag is swapped with exchange, which returns the old value, so when two threads fail
// together just one of them sees false and logs. A successful notification never touches the flag.
void AgentAPI::_show_notification(const std::string& title, const std::string& message) {
  // Notifications carry no quotes, double or single: they are taken out of both texts.
  const auto unquoted = [](std::string text) {
    // Works on its own copy, leaving the caller's text unchanged: Can't open "A" becomes Cant open
    // A.
    std::erase_if(text, [](char c) { return c == '"' || c == '\''; });
    return text;
  };
  // A missing notification service stays missing for the run: it is logged once, not per scan.
  if (auto shown = services_.notifier.notify(unquoted(title), unquoted(message));
      !shown && !notify_failure_logged_.exchange(true))
    log_error("Notifications are not shown: " + shown.error().message + " (not logged again this run)");
}

void AgentAPI::call_async(std::string method, Json args, std::function<void(CallResult)> done) {
  calls_.spawn("bridge:" + method, [this, method = std::move(method), args = std::move(args),
                                    done = std::move(done)] { done(methods_.call(method, args)); });
}

// Looks the name up in hud_methods_, so a method registered only for the main page cannot be
// reached from here. The task joins the same group, and the destructor's wait covers it too.
void AgentAPI::call_hud_async(std::string method, Json args, std::function<void(CallResult)> done) {
  calls_.spawn("hud:" + method, [this, method = std::move(method), args = std::move(args),
                                 done = std::move(done)] { done(hud_methods_.call(method, args)); });
}

void AgentAPI::attach_hud(monitor::HudWindowOps& window) {
  hud_api_->set_window(&window);
  hud_system_->start_hud_system(window);
  // Set last, so whoever reads true knows that both HUD parts have already been given the window.
  hud_attached_.store(true);
}

void AgentAPI::set_window(PushTarget* window) {
  // Stored before anything is started, so that the first push from background work finds the
  // window. A null window only unbinds: nothing is started, and running work is not stopped.
  window_.store(window);
  if (!window) return;
  model_startup_->start_after_window();
  start_watches();
}

void AgentAPI::_js(std::string_view function, const std::optional<Json>& argument) {
  // Loaded once into a local, so that a window unbound between the test and the push cannot turn
  // the pointer null midway.
  PushTarget* window = window_.load();
  if (!window) return;
  try {
    window->push(function, argument);
  } catch (...) {
    // A push that cannot be delivered is dropped; the work that emitted it goes on.
  }
}

Json AgentAPI::confirm_action(const std::string& token) {
  // Taking the entry uses up the token before the action runs, so confirming the same token twice
  // runs the action once and answers "expired" the second time, even if the first attempt failed.
  std::optional<PendingEntry> entry = pending_.take(token);
  if (!entry) return {{"ok", false}, {"msg", "Action expired or not found."}};
  if (std::holds_alternative<CacheCleanEntry>(*entry))
    // Browser-cache tokens are redeemed by the cache cleaner's second call only; this one is used up.
    return {{"ok", false}, {"msg", "Action expired or not found."}};
  try {
    return std::get<DeferredAction>(*entry)();
  } catch (const std::exception& e) {
    return {{"ok", false}, {"msg", e.what()}};
  }
}

}  // namespace tavro::app
