// The diagnostics' bridge methods (events, triage, briefing, troubleshooter) and what the chat is
// given of them.
#include "app/agent_api.h"
#include "app/diagnostics_parts.h"
#include "assistant/model_client.h"
#include "monitor/sampler.h"
#include "scan/scan_service.h"
#include "storage/database.h"

namespace tavro::app {

namespace {

// Stands in where no event log was given: empty answers that say why.
class NoEventSource final : public platform::EventSource {
 public:
  // An empty list counts as success, so callers need no special path for a missing log; the reason
  // is found in status().
  Result<std::vector<platform::LogEntry>> recent(std::int64_t, int, std::size_t, std::int64_t) const override {
    return std::vector<platform::LogEntry>{};
  }
  Result<std::vector<platform::CrashEntry>> crashes(std::int64_t, std::size_t) const override {
    return std::vector<platform::CrashEntry>{};
  }
  // Lets a caller tell a log that cannot be read from one that simply has no entries.
  platform::LogStatus status() const override {
    return {platform::LogAccess::kUnreadable, "this system's event log is not available to Tavro"};
  }
};

// Whether the page meant yes: booleans, and the other values as a script would read them.
bool truthy(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  // Any text but the empty one is a yes, so the string "false" counts as true.
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  // Arrays and objects are true even when empty, as in JavaScript; null is false.
  return !v.is_null();
}

// A number, null or object from the page becomes empty text instead of raising a type error.
std::string text_or_empty(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

// Without an event log from the services, the fallback is created and events is built on it. The
// services, model, sampler and scans are held by reference in several parts and callbacks, so they
// must outlive this object.
DiagnosticsParts::DiagnosticsParts(const AppServices& s, assistant::ModelClient& model, monitor::Sampler& sampler,
                                   scan::ScanService& scans)
    : fallback(s.events ? nullptr : std::make_unique<NoEventSource>()),
      events(s.events ? *s.events : *fallback, s.platform.clock),
      triage(events, s.platform.clock, narrator(model)),
      briefing(s.db, events, s.probe, s.platform.clock, narrator(model)),
      actions(s.launch),
      action_log(s.paths.data / "action_log.json", s.platform.clock),
      js_errors(s.paths.logs / "js-errors.log", s.platform.clock),
      troubleshooter(events, actions, action_log,
                     diagnostics::TroubleshootSources{
                         .scan_record = [&scans, &db = s.db]() -> std::optional<Json> {
                           // Absent is the answer in three cases: no scan has an id yet, the
                           // database has no record for it, or the record is not a JSON object.
                           const std::string id = scans.scan_id();
                           if (id.empty()) return std::nullopt;
                           auto record = db.get_scan_data(id);
                           if (!record || !record->is_object()) return std::nullopt;
                           return *record;
                         },
                         .metrics_sample = [&sampler]() -> std::optional<Json> {
                           Json sample = sampler.collect_metrics();
                           // Troubleshooting takes a fresh sample and also records it, so each run
                           // adds to the sampler's own data.
                           sampler.record_sample(sample);
                           return sample;
                         },
                         .drive = s.probe.system_drive().string(),
                     }) {}

diagnostics::Narrate DiagnosticsParts::narrator(assistant::ModelClient& model) {
  // The language is fixed to "en" for every narration made through this function.
  return [&model](const std::string& message, const std::string& context) { return model.ollama_chat(message, context, "en"); };
}

assistant::BriefingSeam DiagnosticsParts::briefing_seam() {
  // The functions capture this, so the seam must not be used after these parts are destroyed.
  return {.generate_briefing = [this] { return briefing.generate_briefing(); },
          .mark_shown = [this] { briefing.mark_shown(); },
          .plain_text = [](const Json& b) { return diagnostics::Briefing::plain_text(b); }};
}

assistant::TriageSeam DiagnosticsParts::triage_seam() {
  return {.looks_like_error = [](const std::string& m) { return diagnostics::looks_like_error(m); },
          .triage = [this](const std::string& m, bool force) { return triage.triage(m, true, force); },
          .plain_text = [](const Json& r) { return diagnostics::Triage::plain_text(r); }};
}

void AgentAPI::add_diagnostics_methods() {
  // The model, sampler and scan service are dereferenced here, so they must have been created
  // before this method is called.
  diagnostics_ = std::make_unique<DiagnosticsParts>(services_, *model_, *sampler_, *scans_);
  // Every method below keeps this reference. Replacing diagnostics_ later would leave the
  // registered methods pointing at a destroyed object.
  DiagnosticsParts& d = *diagnostics_;
  // Arguments are read by position, so the order of this list must match the indexes in the
  // function. The default of 168 hours is 7 days.
  methods_.add("get_events", {{"hours", Json(168)}, {"max_level", Json(3)}},
               [&d](const MethodArgs& a) { return d.events.bridge_events(a.at(0), a.at(1)); });
  methods_.add("get_crash_events", {{"hours", Json(168)}},
               [&d](const MethodArgs& a) { return d.events.bridge_crash_events(a.at(0)); });
  methods_.add("triage_error", {{"text", Json("")}, {"narrate", Json(true)}},
               [&d](const MethodArgs& a) { return d.triage.triage(text_or_empty(a.at(0)), truthy(a.at(1))); });
  methods_.add("report_js_error", {{"info", Json()}}, [&d](const MethodArgs& a) {
    // The page is told ok whatever becomes of the report, since no result is looked at.
    d.js_errors.report(a.at(0));
    return Json{{"ok", true}};
  });
  methods_.add("get_briefing", {{"force", Json(false)}, {"narrate", Json(true)}},
               [&d](const MethodArgs& a) { return d.briefing.get_briefing(truthy(a.at(0)), truthy(a.at(1))); });
  methods_.add("dismiss_briefing", {}, [&d](const MethodArgs&) {
    // Marks the briefing as shown by the same call the chat uses, so dismissing it and reading it
    // in the chat count alike.
    d.briefing.mark_shown();
    return Json{{"ok", true}};
  });
  methods_.add("run_troubleshoot", {}, [&d](const MethodArgs&) { return d.troubleshooter.run_troubleshoot(); });
  methods_.add("get_action_info", {{"action_id", Json("")}},
               [&d](const MethodArgs& a) { return d.troubleshooter.get_action_info(text_or_empty(a.at(0))); });
  // An id that is not text arrives as an empty one, and the troubleshooter decides what to answer.
  methods_.add("execute_action", {{"action_id", Json("")}},
               [&d](const MethodArgs& a) { return d.troubleshooter.execute_action(text_or_empty(a.at(0))); });
  methods_.add("get_action_log", {}, [&d](const MethodArgs&) { return d.troubleshooter.get_action_log(); });
}

}  // namespace tavro::app
