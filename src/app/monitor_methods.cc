// The live monitor's bridge methods.
#include "app/agent_api.h"
#include "app/unwrap.h"
#include "monitor/hud_api.h"
#include "monitor/hud_system.h"
#include "monitor/monitor_api.h"

namespace tavro::app {

// The handlers dereference sampler_ when they are called, not when they are added, so it must be
// set before the first call.
void AgentAPI::add_monitor_methods() {
  methods_.add("start_monitoring", {}, [this](const MethodArgs&) { return monitor::api::start_monitoring(*sampler_); });
  methods_.add("get_monitor_data", {}, [this](const MethodArgs&) { return monitor::api::get_monitor_data(*sampler_); });
  methods_.add("get_cpu_core_detail", {},
               [this](const MethodArgs&) { return monitor::api::get_cpu_core_detail(*sampler_); });
  methods_.add("get_monitor_thresholds", {},
               [this](const MethodArgs&) { return monitor::api::get_monitor_thresholds(*sampler_); });
  // No type is checked here: at(0) passes on whatever JSON value the page sent.
  methods_.add("set_monitor_thresholds", {{"t", std::nullopt}},
               [this](const MethodArgs& a) { return unwrap(monitor::api::set_monitor_thresholds(*sampler_, a.at(0))); });
  // The monitor page's button for the HUD, as the launcher's HUD tile will do.
  methods_.add("toggle_hud", {}, [this](const MethodArgs&) -> Json {
    // This test comes before hud_system_ is used. Without a desktop window the call itself still
    // succeeds, and the refusal is in the answer's "ok" and "msg".
    if (!hud_attached_.load()) return {{"ok", false}, {"msg", "The HUD needs Tavro's desktop window."}};
    hud_system_->toggle_hud();
    return {{"ok", true}};
  });
}

// These go into a table of their own, so adding them here does not make them callable through
// methods_.
void AgentAPI::add_hud_methods() {
  hud_methods_.add("get_stats", {}, [this](const MethodArgs&) { return hud_api_->get_stats(); });
  hud_methods_.add("begin_drag", {}, [this](const MethodArgs&) {
    hud_api_->begin_drag();
    // A handler has to return a Json; the empty one reaches the page as null.
    return Json();
  });
  hud_methods_.add("close_hud", {}, [this](const MethodArgs&) {
    hud_api_->close_hud();
    return Json();
  });
}

}  // namespace tavro::app
