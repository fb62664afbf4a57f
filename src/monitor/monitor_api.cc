/*
 * Forwards bridge calls to the Sampler passed in and shapes the outcomes as JSON, keeping no state
 * of its own. get_monitor_data does the most: it marks interest, takes a sample, records it,
 * checks it for alerts and reads back three histories.
 */
#include "monitor/monitor_api.h"

namespace tavro::monitor::api {

namespace {

OrderedJson ok() {
  OrderedJson out = OrderedJson::object();
  out["ok"] = true;
  return out;
}

}  // namespace

OrderedJson start_monitoring(Sampler& sampler) {
  sampler.start_monitoring(DEFAULT_ACTIVE_INTERVAL);
  return ok();
}

OrderedJson get_monitor_data(Sampler& sampler) {
  sampler.request_samples();
  OrderedJson sample = sampler.collect_metrics();
  // Recorded before the sparklines are read, so that they can include this sample; it goes in as a
  // copy, since the alert check and the answer still need it.
  sampler.record_sample(sample);
  OrderedJson alerts = sampler.check_alerts(sample);
  OrderedJson out = OrderedJson::object();
  out["metrics"] = std::move(sample);
  out["alerts"] = std::move(alerts);
  OrderedJson sparklines = OrderedJson::object();
  sparklines["cpu"] = sampler.get_sparkline_data("cpu_pct", 30);
  sparklines["ram"] = sampler.get_sparkline_data("ram_pct", 30);
  sparklines["disk"] = sampler.get_sparkline_data("disk_pct", 30);
  out["sparklines"] = std::move(sparklines);
  return out;
}

OrderedJson get_cpu_core_detail(Sampler& sampler) { return sampler.cpu_core_snapshot(); }

OrderedJson get_monitor_thresholds(Sampler& sampler) { return sampler.get_thresholds(); }

Result<OrderedJson> set_monitor_thresholds(Sampler& sampler, const Json& t) {
  if (auto stored = sampler.set_thresholds(t); !stored) return std::unexpected(stored.error());
  return ok();
}

}  // namespace tavro::monitor::api
