#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "diagnostics/action_log.h"
#include "diagnostics/events.h"
#include "diagnostics/troubleshoot_actions.h"

namespace tavro::diagnostics {

// What a rule found, before it is shaped for the page.
struct DiagnosticIssue {
  std::string id;
  std::string category;
  int confidence = 0;
  std::string severity;
  std::string en, ja;
  std::string evidence_en, evidence_ja;
  std::vector<std::string> causes, causes_ja;
  std::vector<std::string> actions;  // catalogue ids only
};

int severity_rank(const std::string& severity);

// The rules over a scan record, a metrics sample and events, in rule order, then sorted by
// severity and confidence (stable). `drive` names the system drive in the texts.
std::vector<DiagnosticIssue> run_diagnostics(const std::optional<Json>& scan, const std::optional<Json>& metrics,
                                             const std::optional<Json>& events, const std::string& drive = "/");

// Where the troubleshooter's evidence comes from, supplied by the application.
struct TroubleshootSources {
  std::function<std::optional<Json>()> scan_record;  // the record of the scan started in this run
  std::function<std::optional<Json>()> metrics_sample;  // one fresh sample, also kept in the history
  std::string drive = "/";
};

// The Troubleshoot page's four methods.
class Troubleshooter {
 public:
  Troubleshooter(const EventLog& events, TroubleshootActions& actions, ActionLog& log, TroubleshootSources sources)
      : events_(events), actions_(actions), log_(log), sources_(std::move(sources)) {}

  Json run_troubleshoot() const;
  Json get_action_info(const std::string& id) const { return actions_.get_action_info(id); }
  // Outside the catalogue: "Unknown action", not logged. Every other result is logged.
  Json execute_action(const std::string& id);
  Json get_action_log() const { return log_.get_action_log(30); }
  // The issue as the page receives it: actions available here become action objects, the others
  // are listed with the reason they are not offered.
  Json issue_object(const DiagnosticIssue& issue) const;

 private:
  const EventLog& events_;
  TroubleshootActions& actions_;
  ActionLog& log_;
  TroubleshootSources sources_;
};

}  // namespace tavro::diagnostics
