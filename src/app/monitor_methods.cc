// The live monitor's bridge methods.
#include "app/agent_api.h"
#include "app/unwrap.h"
#include "monitor/monitor_api.h"

namespace tavro::app {

void AgentAPI::add_monitor_methods() {
  methods_.add("start_monitoring", {}, [this](const MethodArgs&) { return monitor::api::start_monitoring(*sampler_); });
  methods_.add("get_monitor_data", {}, [this](const MethodArgs&) { return monitor::api::get_monitor_data(*sampler_); });
  methods_.add("get_cpu_core_detail", {},
               [this](const MethodArgs&) { return monitor::api::get_cpu_core_detail(*sampler_); });
  methods_.add("get_monitor_thresholds", {},
               [this](const MethodArgs&) { return monitor::api::get_monitor_thresholds(*sampler_); });
  methods_.add("set_monitor_thresholds", {{"t", std::nullopt}},
               [this](const MethodArgs& a) { return unwrap(monitor::api::set_monitor_thresholds(*sampler_, a.at(0))); });
}

}  // namespace tavro::app
