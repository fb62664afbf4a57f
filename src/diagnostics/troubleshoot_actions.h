#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "platform/app_launch.h"

namespace tavro::diagnostics {

// One action of the catalogue: the only actions the troubleshooter offers, describes or runs.
struct CatalogueAction {
  std::string_view id;
  std::string_view safety;  // "read_only", "low_risk" or "confirm"
  std::string_view en, ja;
  std::string_view risk_en, risk_ja;
  std::string_view page;  // the page that carries it out, or "" when it runs here
};

const std::vector<CatalogueAction>& action_catalogue();
const CatalogueAction* find_action(std::string_view id);
bool is_prohibited_action(std::string_view id);

// The catalogue's actions on this machine: the programs that play each part, looked up when
// asked, and the reason an action cannot be offered here.
class TroubleshootActions {
 public:
  explicit TroubleshootActions(platform::AppLaunch& launch) : launch_(launch) {}

  // Empty when the action can be carried out on this machine, else why not (English, Japanese).
  std::optional<std::pair<std::string, std::string>> unavailable(std::string_view id) const;
  // The action info: id, safety, en, ja, risk_en, risk_ja, page, requires_confirmation, and
  // whether it is available here (with the reason when not); null outside the catalogue.
  Json get_action_info(std::string_view id) const;
  // The action result: ok with `action` (and `note`), or ok false with `error`.
  Json execute_action(std::string_view id);

 private:
  // The first installed program of the action's candidates, with its arguments.
  std::optional<std::vector<std::string>> command_for(std::string_view id) const;
  platform::AppLaunch& launch_;
};

}  // namespace tavro::diagnostics
