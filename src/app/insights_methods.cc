// The Insights and System Info sections: inventory, power and maintenance tools, suggestions,
// snapshots, the scheduled maintenance and the health watch.
#include <algorithm>
#include <iterator>
#include <system_error>

#include "app/agent_api.h"
#include "app/watches_state.h"
#include "assistant/model_client.h"
#include "base/error_log.h"
#include "base/file_text.h"
#include "base/text.h"
#include "diagnostics/inventory.h"
#include "diagnostics/power.h"
#include "diagnostics/snapshot.h"
#include "diagnostics/snapshot_scans.h"
#include "diagnostics/suggestions.h"
#include "platform/inventory_file_times.h"
#include "scan/scan_json.h"
#include "scan/scan_service.h"
#include "scan/system_scanner.h"
#include "scan/tables.h"
#include "storage/database.h"
#include "storage/thresholds.h"

namespace tavro::app {

namespace fs = std::filesystem;

namespace {

// Stands in for a source this machine does not have.
class NoInventory final : public platform::InventorySource {
  // One error for every query, so callers take the same failure path as for a real source that
  // cannot answer.
  static Error none() { return Error{"The machine inventory is not available on this system."}; }

 public:
  Result<platform::HardwareInventory> read_hardware() const override { return std::unexpected(none()); }
  Result<std::vector<platform::ScheduledTask>> scheduled_tasks() const override { return std::unexpected(none()); }
  Result<std::vector<platform::InstalledPackage>> installed_since(std::chrono::system_clock::time_point) const override {
    return std::unexpected(none());
  }
  Result<platform::UpdateState> update_state() const override { return std::unexpected(none()); }
  Result<std::vector<platform::BootDuration>> boot_times() const override { return std::unexpected(none()); }
  Result<std::vector<platform::DriveHealth>> drive_health() const override { return std::unexpected(none()); }
};

// Profile calls fail with a message, but the battery list and the snapshot tool have return types
// without room for an error, so there an empty value has to say "none".
class NoPower final : public platform::PowerSource {
 public:
  Result<std::vector<platform::PowerProfile>> list_profiles() const override {
    return fail("Power profiles are not available on this system.");
  }
  Result<void> set_profile(const std::string&) override { return fail("Power profiles are not available on this system."); }
  std::vector<platform::BatteryCapacity> batteries() const override { return {}; }
  std::string snapshot_tool() const override { return ""; }
};

// These live as long as the program because references to them outlast add_insights_methods, for
// instance in the get_suggestions handler.
NoInventory NO_INVENTORY;
NoPower NO_POWER;

// The protected-apps keywords from their settings: the critical floor, the IT defaults unless
// switched off, and the user's extras (commas or semicolons, trimmed, lower case).
std::vector<std::string> protected_keywords_from_settings(storage::Database& db) {
  // The critical names go in first and unconditionally, so no setting can remove them.
  std::vector<std::string> keywords(scan::CRITICAL_PROCESSES.begin(), scan::CRITICAL_PROCESSES.end());
  // Only "false", in any letter case, switches the defaults off. A missing setting or any other
  // text keeps them.
  if (ascii_lower(db.get_setting("protected_apps_defaults").value_or("true")) != "false")
    keywords.insert(keywords.end(), scan::IT_PATTERN.begin(), scan::IT_PATTERN.end());
  std::string extras = db.get_setting("protected_apps_extra").value_or("");
  for (char& c : extras)
    if (c == ';') c = ',';
  // "Foo; bar,,BAZ" has become "Foo, bar,,BAZ" by now and adds foo, bar and baz. Blank pieces are
  // dropped, since an empty keyword would be found in any name under a substring match; duplicates
  // stay.
  for (const std::string& piece : split(extras, ","))
    if (std::string k = ascii_lower(trim(piece)); !k.empty()) keywords.push_back(k);
  return keywords;
}

// A record that cannot be read becomes a null Json, which leaves it to explain_scan_change to
// report that there is nothing to compare.
Json stored_record(storage::Database& db, const std::string& id) {
  auto data = db.get_scan_data(id);
  return data ? *data : Json();
}

}  // namespace

// Builds the section's objects before it registers the methods that use them. The handlers look
// the members up through this at call time, so the objects have to stay in place for as long as
// the methods can be called.
void AgentAPI::add_insights_methods() {
  platform::InventorySource& inventory = services_.inventory ? *services_.inventory : NO_INVENTORY;
  platform::PowerSource& power = services_.power ? *services_.power : NO_POWER;
  inventory_ = std::make_unique<diagnostics::InventoryQueries>(inventory, &services_.hardware, services_.platform.clock);
  power_ = std::make_unique<diagnostics::PowerTools>(power, services_.platform.clock, services_.paths.logs / "battery");
  snapshots_ = std::make_unique<diagnostics::SnapshotStore>(services_.metrics, services_.probe, services_.platform.clock);
  // Must exist before the assignments below and before make_watches, which uses its timer and
  // stores both watches in it.
  insights_ = std::make_unique<InsightsState>();
  // The settings are read again on each call, so a changed keyword list applies without rebuilding
  // anything.
  insights_->protected_keywords = [&db = services_.db] { return protected_keywords_from_settings(db); };
  insights_->temp_cleanup = [this] {
    // The entries inside the safe temporary folders the survey finds; the folders themselves stay.
    std::vector<fs::path> paths;
    // All paths are gathered first and handed over in one call, so nothing is removed from a
    // folder while it is being iterated.
    for (const scan::TempItem& item : scanner_->scan_temp()) {
      // Both conditions must hold: an item marked safe but of another category is left alone, and
      // so is a temp item not marked safe.
      if (!item.safe || item.category != "temp") continue;
      std::error_code ec;
      // Only the top level is listed, so a subfolder counts as one path. The error code belongs to
      // one item: an unreadable folder contributes nothing, a failure midway keeps the entries
      // already found, and the next folder is still tried.
      for (fs::directory_iterator it(item.path, ec), end; !ec && it != end; it.increment(ec)) paths.push_back(it->path());
    }
    scanner_->cleanup_temp_files(paths);
    // True says that the cleanup ran, not that every path was removed; its result is not examined.
    return true;
  };

  // Creates the schedule that run_schedule_now dereferences below.
  make_watches();

  methods_.add("get_system_info", {}, [this](const MethodArgs&) { return Json(scan::to_json(scanner_->get_system_info())); });
  methods_.add("get_hardware_info", {}, [this](const MethodArgs&) { return inventory_->get_hardware_info(); });
  methods_.add("get_scheduled_tasks", {}, [this](const MethodArgs&) { return inventory_->get_scheduled_tasks(); });
  methods_.add("get_installed_software", {{"days", Json(90)}},
               [this](const MethodArgs& a) { return inventory_->get_installed_software(a.at(0)); });
  methods_.add("get_windows_update_status", {}, [this](const MethodArgs&) { return inventory_->get_windows_update_status(); });
  methods_.add("get_boot_times", {}, [this](const MethodArgs&) { return inventory_->get_boot_times(); });
  methods_.add("get_smart_info", {}, [this](const MethodArgs&) { return inventory_->get_smart_info(); });

  methods_.add("get_power_plans", {}, [this](const MethodArgs&) { return power_->get_power_plans(); });
  methods_.add("set_power_plan", {{"guid", std::nullopt}}, [this](const MethodArgs& a) { return power_->set_power_plan(a.at(0)); });
  methods_.add("generate_battery_report", {}, [this](const MethodArgs&) { return power_->generate_battery_report(); });
  // Shown the way scan reports are: in place of the page on the desktop, over the page in a
  // browser tab (which fetches it through the server's report address).
  methods_.add("open_battery_report", {{"name", std::nullopt}}, [this](const MethodArgs& a) -> Json {
    // The name is resolved by the power tools first, and an error there ends the call before any
    // window is touched.
    auto file = power_->battery_report_file(a.at(0));
    if (!file) return {{"ok", false}, {"msg", file.error().message}};
    // Loaded once into a local, so the pointer tested for null is the same one that is used.
    PushTarget* window = window_.load();
    if (!window) return {{"ok", false}, {"msg", "There is no window to show the report in."}};
    window->open_address(file_uri(*file), *file);
    return {{"ok", true}, {"msg", "Battery report opened."}};
  });
  methods_.add("get_battery_capacity", {}, [this](const MethodArgs&) { return power_->get_battery_capacity(); });
  methods_.add("create_restore_point", {{"description", Json("Tavro pre-maintenance")}},
               [this](const MethodArgs& a) { return power_->create_restore_point(a.at(0)); });
  methods_.add("list_restore_points", {}, [this](const MethodArgs&) { return power_->list_restore_points(); });
  methods_.add("boost_preview", {}, [this](const MethodArgs&) {
    return diagnostics::boost_preview(services_.probe, platform::own_process_id(), insights_->protected_keywords);
  });
  methods_.add("capture_metrics_snapshot", {{"label", Json("")}},
               [this](const MethodArgs& a) { return snapshots_->capture_metrics_snapshot(a.text(0)); });
  methods_.add("compare_snapshots", {{"before_label", Json("")}, {"after_label", Json("")}},
               [this](const MethodArgs& a) { return snapshots_->compare_snapshots(a.text(0), a.text(1)); });

  // inventory and power are local references, and capturing them by reference binds to the objects
  // behind them, not to the local names. The handler thus stays valid after this function returns,
  // provided those objects outlive it.
  methods_.add("get_suggestions", {}, [this, &inventory, &power](const MethodArgs&) -> Json {
    try {
      diagnostics::SuggestionSources sources{services_.probe, inventory, power, services_.autostart, services_.ownership,
                                             services_.platform.folders, services_.platform.clock, scanner_->PROTECTED,
                                             services_.platform.env.home(), services_.probe.system_drive().string()};
      return diagnostics::run_all_checks(sources);
    } catch (const std::exception& e) {
      // The caller gets a list either way; an empty one can mean no suggestions or a failure, and
      // only the log tells them apart.
      log_error("Suggestions failed: " + std::string(e.what()));
      return Json::array();
    }
  });
  // Answers null when no prompt can be made, the model gives no answer or the answer is blank, so
  // a summary that does arrive has text in it.
  methods_.add("get_ai_summary", {{"suggestions", std::nullopt}, {"lang", Json("en")}}, [this](const MethodArgs& a) -> Json {
    // The type is checked before the text is read, so a null or a number falls back to English.
    const std::string lang = a.at(1).is_string() ? a.text(1) : "en";
    auto prompt = diagnostics::summary_prompt(a.at(0), lang);
    if (!prompt) return nullptr;
    auto answer = model_->generate(*prompt, assistant::GenerateOptions{0.3, 200});
    if (!answer || trim(*answer).empty()) return nullptr;
    return {{"summary", std::string(trim(*answer))}, {"model", std::string(assistant::OLLAMA_MODEL)}, {"lang", lang}};
  });

  methods_.add("run_schedule_now", {}, [this](const MethodArgs&) { return insights_->schedule->run_schedule_now(); });
  // The older scan goes first; swapping the two would turn a gain into a loss.
  methods_.add("explain_scan_change", {{"older_id", std::nullopt}, {"newer_id", std::nullopt}}, [this](const MethodArgs& a) {
    return diagnostics::explain_scan_change(stored_record(services_.db, a.text(0)), stored_record(services_.db, a.text(1)));
  });
}

// Needs insights_ and its timer, which both watches share. The callbacks reach the services and
// the scanner through this at the time they run, so nothing is scanned or measured here.
// start_watches sets the watches going later.
void AgentAPI::make_watches() {
  storage::Database& db = services_.db;
  SettingsReader settings = [&db] { return db.get_all_settings(); };
  ScheduleJobs jobs;
  jobs["quick_scan"] = [this] {
    scans_->start_scan(true);  // refused while a scan runs: then it has no effect
    return true;
  };
  jobs["temp_cleanup"] = [this] { return insights_->temp_cleanup(); };
  // An answer without an ok field counts as a failed job.
  jobs["snapshot"] = [this] { return snapshots_->capture_metrics_snapshot("scheduled").value("ok", false); };
  insights_->schedule = std::make_unique<ScheduleWatch>(
      settings, [&db](const std::string& now) { (void)db.set_setting("schedule_last_run", now); }, services_.platform.clock,
      insights_->timer, std::move(jobs), [this] { apply_history_retention(); });
  HealthReadings readings;
  // A failed reading is passed on as an error and not as 0, which would look like a full disk.
  readings.free_gb = [this]() -> Result<double> {
    auto disk = services_.probe.disk_usage(services_.probe.system_drive());
    if (!disk) return fail(disk.error().message);
    // Both sides are converted before dividing, which keeps the fraction: one and a half units
    // give 1.5, not 1.
    return double(disk->free_bytes) / double(storage::GB);
  };
  readings.memory_load = [this]() -> Result<double> {
    auto memory = services_.metrics.read_memory();
    if (!memory) return fail(memory.error().message);
    return memory->load_pct;
  };
  readings.notify = [this](const std::string& title, const std::string& message) { _show_notification(title, message); };
  // Read once here, unlike the readings above, which query the system on each call.
  readings.drive_label = services_.probe.system_drive().string();
  insights_->health = std::make_unique<HealthWatch>(settings, insights_->timer, std::move(readings));
}

// "Why did my score drop?" and the like: the difference between the two newest completed scans.
std::optional<Json> AgentAPI::score_change_reply(const std::string& low) {
  // Plain substring search, so the text must already be in lower case. "why did my score drop"
  // passes both tests; "what is my score" has no change word and returns nothing, leaving the
  // question to the caller.
  const bool about_score = low.find("score") != std::string::npos || low.find("スコア") != std::string::npos;
  static constexpr const char* CHANGE_WORDS[] = {"drop", "fell", "fall", "lower", "down", "worse", "change", "went", "why",
                                                 "下が", "変わ", "なぜ"};
  if (!about_score || std::none_of(std::begin(CHANGE_WORDS), std::end(CHANGE_WORDS),
                                   [&](const char* w) { return low.find(w) != std::string::npos; }))
    return std::nullopt;
  auto scans = services_.db.list_scans(2, 0, "completed");
  if (!scans || scans->size() < 2)
    return Json{{"type", "info"},
                {"content", "I need two completed scans to compare. Run a scan now and another one later, and I can "
                            "tell you what changed."}};
  // The list is taken to be newest first; the sign of the reported change depends on it.
  const Json& newer = (*scans)[0];
  const Json& older = (*scans)[1];
  const Json change =
      diagnostics::explain_scan_change(stored_record(services_.db, older.value("id", "")), stored_record(services_.db, newer.value("id", "")));
  // Also guards the reads below, which use [] on a const Json and need delta, both scores and the
  // changes to be present.
  if (!change.value("ok", false)) return Json{{"type", "info"}, {"content", "The two latest scans have no stored records to compare."}};
  const int delta = change["delta"].get<int>();
  // A plus is added for gains only, since a negative number brings its own sign: 72 to 65 reads
  // "(-7)", 65 to 72 reads "(+7)", and no change reads "(0)".
  std::string text = "Your health score went from " + std::to_string(change["score_before"].get<int>()) + " to " +
                     std::to_string(change["score_after"].get<int>()) + " (" + (delta > 0 ? "+" : "") +
                     std::to_string(delta) + ") between the scans of " + older.value("start_time", "") + " and " +
                     newer.value("start_time", "") + ":";
  for (const Json& c : change["changes"]) text += "\n• " + c["en"].get<std::string>();
  return Json{{"type", "data"}, {"content", text}};
}

void AgentAPI::apply_history_retention() {
  const std::string days = services_.db.get_setting("history_retention_days").value_or("90");
  try {
    // stoll reads leading digits and ignores the rest, so "30 days" gives 30. Text without a
    // number and values out of range throw and end in the handler below. Zero and negative values
    // delete nothing.
    const long long n = std::stoll(days);
    // The history imported from the earlier version is old by nature: removing it at the first
    // start would undo the import, so only scans recorded here age out.
    if (n > 0) (void)services_.db.delete_old_scans(n, /*keep_imported=*/true);
  } catch (...) {
    // A retention that is no number keeps everything.
  }
}

// add_insights_methods must have run before, because both watches are dereferenced here.
void AgentAPI::start_watches() {
  // set_window runs on the toolkit's thread while the windows come up: the database work goes
  // to a worker so that it never holds them up.
  calls_.spawn("start-watches", [this] {
    // Retention comes before the startup scan on the same worker, so old records are dealt with
    // before a new scan is requested. The two watches start without waiting for either.
    apply_history_retention();
    if (services_.db.get_setting("scan_on_startup").value_or("false") == "true") scans_->start_scan(false);
  });
  insights_->schedule->start();
  insights_->health->start();
}

}  // namespace tavro::app
