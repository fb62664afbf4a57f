/*
 * Holds the diagnostic parts in one object, where the later ones are built on references to the
 * earlier ones and the chat reaches them through two sets of functions.
 */
#pragma once

#include <memory>

#include "app/app_services.h"
#include "assistant/chat_dispatcher.h"
#include "diagnostics/action_log.h"
#include "diagnostics/briefing.h"
#include "diagnostics/events.h"
#include "diagnostics/triage.h"
#include "diagnostics/triage_js_log.h"
#include "diagnostics/troubleshoot.h"

namespace tavro::monitor {
class Sampler;
}
namespace tavro::scan {
class ScanService;
}

namespace tavro::app {

// The diagnostics the facade owns, built over the application's services.
struct DiagnosticsParts {
  DiagnosticsParts(const AppServices& services, assistant::ModelClient& model, monitor::Sampler& sampler,
                   scan::ScanService& scans);
  static diagnostics::Narrate narrator(assistant::ModelClient& model);
  // What the chat's briefing and triage turns use.
  assistant::BriefingSeam briefing_seam();
  assistant::TriageSeam triage_seam();

  // Members are built in this order and destroyed in reverse. The fallback must stay ahead of
  // events, which may refer to it, and events ahead of the parts that read from it.
  std::unique_ptr<platform::EventSource> fallback;
  diagnostics::EventLog events;
  diagnostics::Triage triage;
  diagnostics::Briefing briefing;
  diagnostics::TroubleshootActions actions;
  diagnostics::ActionLog action_log;
  diagnostics::JsErrorLog js_errors;
  diagnostics::Troubleshooter troubleshooter;
};

}  // namespace tavro::app
