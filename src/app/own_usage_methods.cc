#include <memory>

#include "app/agent_api.h"
#include "monitor/hud_own_usage.h"

namespace tavro::app {

// What Tavro itself uses, for the monitor section (not in the page's method index: it is the
// monitor section's own figure, as toggle_hud is its own button).
void AgentAPI::add_own_usage_methods() {
  auto usage = std::make_shared<monitor::OwnUsage>(services_.process_stats);
  methods_.add("get_own_usage", {}, [this, usage](const MethodArgs&) -> Json {
    return usage->read(services_.platform.clock.steady_now());
  });
}

}  // namespace tavro::app
