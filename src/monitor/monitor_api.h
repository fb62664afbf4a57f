#pragma once

#include "base/json.h"
#include "base/result.h"
#include "monitor/sampler.h"

// The answers of the monitor's bridge methods, ready to be registered under the same names.
namespace tavro::monitor::api {

// {ok: true}; the worker samples every 3 s while the page keeps asking.
OrderedJson start_monitoring(Sampler& sampler);
// {metrics, alerts, sparklines: {cpu, ram, disk}} with a fresh sample as the newest value.
OrderedJson get_monitor_data(Sampler& sampler);
// The per-core snapshot; failures come back as {ok: false, error}.
OrderedJson get_cpu_core_detail(Sampler& sampler);
OrderedJson get_monitor_thresholds(Sampler& sampler);
// {ok: true}; a value that is no whole number fails the call (limits before it stay changed).
Result<OrderedJson> set_monitor_thresholds(Sampler& sampler, const Json& t);

}  // namespace tavro::monitor::api
