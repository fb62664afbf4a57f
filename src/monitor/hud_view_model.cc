/*
 * Turns one stats record into the texts, colours, bar lengths and sparkline points of a HUD scene.
 * The constructor fills the scene with placeholders; each accepted refresh pushes the CPU figure
 * into the history, raises the peak and then rewrites the scene from those and the record. Row
 * labels are carried over from the constructor. hud_scene_summary flattens a scene to JSON without
 * changing it.
 */
#include "monitor/hud_view_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/rounding.h"
#include "monitor/hud_format.h"

namespace tavro::monitor {

namespace {

// Both tables are indexed by the result of hud_status_level, so they must keep the same length and
// order, and that result must stay within 0 to 2.
constexpr const char* PILL_TEXTS[] = {"Healthy", "High load", "Critical"};
constexpr std::uint32_t PILL_COLOURS[] = {HUD_TEAL, HUD_AMBER, HUD_RED};

// Missing figures count as 0.
double number(const Json& stats, const char* key) {
  const auto it = stats.find(key);
  if (it == stats.end() || !it->is_number()) return 0.0;
  const double v = it->get<double>();
  // Infinity has to stop here: let through, it would stay in peak_ for good and upset the
  // sparkline's scale.
  return std::isfinite(v) ? v : 0.0;
}

// A figure shown as it is, or the dash when it is missing.
std::string plain_or_dash(const Json& stats, const char* key) {
  const auto it = stats.find(key);
  if (it == stats.end() || !it->is_number()) return HUD_DASH;
  return hud_plain(it->get<double>());
}

double clamp_pct(double v) { return std::clamp(v, 0.0, 100.0); }

platform::HudUsageRow usage_row(std::string label, double pct, const Json& stats, const char* used,
                                const char* total, HudLimits limits) {
  // Only the bar is clamped; the percentage text and the colour take the raw figure, so 104 fills
  // the bar at 100 but is still judged as 104.
  return {std::move(label), plain_or_dash(stats, used) + " / " + plain_or_dash(stats, total) + " GB",
          hud_whole(pct) + "%", clamp_pct(pct), hud_level_colour(pct, limits)};
}

void set_processes(platform::HudScene& scene, const Json& stats) {
  scene.processes.clear();
  const auto list = stats.find("top_procs");
  if (list != stats.end() && list->is_array()) {
    // Bars are relative to the busiest process, so CPU figures of 20 and 5 give 100 and 25.
    // Starting at 1 avoids dividing by zero when all are idle.
    double top = 1.0;
    for (const Json& p : *list)
      if (p.is_object()) top = std::max(top, number(p, "cpu"));
    for (const Json& p : *list) {
      if (!p.is_object()) continue;
      const auto name = p.find("name");
      const double cpu = number(p, "cpu");
      scene.processes.push_back({name != p.end() && name->is_string() ? name->get<std::string>() : "unknown",
                                 cpu / top * 100.0, hud_whole(cpu) + "%", hud_process_memory(number(p, "mem_mb")),
                                 hud_level_colour(cpu, HUD_PROCESS_LIMITS)});
    }
  }
  scene.list = scene.processes.empty() ? platform::HudProcessList::empty : platform::HudProcessList::rows;
}

}  // namespace

std::vector<platform::HudSparkPoint> hud_spark_points(const std::array<double, HUD_HISTORY>& values) {
  // The floor of 1 keeps an all-zero history from dividing by zero; it draws as a flat line at y =
  // 33.
  double scale = 1.0;
  for (const double v : values) scale = std::max(scale, v);
  std::vector<platform::HudSparkPoint> points;
  points.reserve(values.size());
  const double last = static_cast<double>(values.size() - 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = static_cast<double>(i) / last * HUD_SPARK_W;
    // Zero lands at 33 and the highest value, when at least 1, at 2, inside the height of 34; with
    // a scale of 50, a value of 25 gives 33 - 15.5 = 17.5.
    const double y = HUD_SPARK_H - 1 - values[i] / scale * (HUD_SPARK_H - 3);
    points.push_back({round_to(x, 1), round_to(y, 1)});
  }
  return points;
}

std::string hud_ring_dash(double ring_pct) {
  const double circumference = 2 * std::numbers::pi * HUD_RING_R;
  // Half a ring gives "94.2 188.5"; the clamp keeps the arc from passing the full circumference.
  return hud_fixed(circumference * clamp_pct(ring_pct) / 100, 1) + " " + hud_fixed(circumference, 1);
}

HudViewModel::HudViewModel(const std::string& drive_label) {
  scene_.pill_text = "System healthy";
  scene_.pill_colour = HUD_TEAL;
  scene_.pill_pulses = true;
  scene_.cpu_text = "0";
  scene_.cpu_colour = HUD_TEAL;
  scene_.spark = hud_spark_points(history_);
  scene_.ghz = HUD_DASH;
  scene_.peak = "0%";
  scene_.uptime = HUD_DASH;
  scene_.memory = {"Memory", std::string(HUD_DASH) + " / " + HUD_DASH + " GB", "0%", 0.0, HUD_TEAL};
  scene_.disk = scene_.memory;
  scene_.disk.label = "Disk " + drive_label;
  scene_.up_value = scene_.down_value = "0";
  scene_.up_unit = scene_.down_unit = "KB/s";
}

bool HudViewModel::refresh(const Json& stats) {
  if (!stats.is_object() || stats.contains("error")) return false;
  const double cpu = number(stats, "cpu");
  const double memory = number(stats, "ram_pct");
  const double disk = number(stats, "disk_pct");
  // Drops the oldest value and frees the last slot for the newest; as the array starts as zeros,
  // the curve grows in from the right.
  std::shift_left(history_.begin(), history_.end(), 1);
  history_.back() = cpu;
  // Kept apart from the history, so the peak outlasts the 40 values shown.
  peak_ = std::max(peak_, cpu);

  platform::HudScene& s = scene_;
  const int level = hud_status_level(cpu, memory, disk);
  s.pill_text = PILL_TEXTS[level];
  s.pill_colour = PILL_COLOURS[level];
  s.pill_pulses = level != 2;

  s.cpu_text = hud_whole(cpu);
  s.ring_pct = clamp_pct(cpu);
  s.cpu_colour = hud_level_colour(cpu, HUD_CPU_LIMITS);
  s.spark = hud_spark_points(history_);
  const auto ghz = stats.find("ghz");
  s.ghz = hud_ghz(ghz != stats.end() && ghz->is_number() ? ghz->get<double>() : 0.0);
  s.peak = hud_whole(peak_) + "%";
  s.uptime = hud_uptime(number(stats, "uptime_s"));

  // The row is replaced whole, so its label is passed back in as a copy to survive the assignment.
  s.memory = usage_row(s.memory.label, memory, stats, "ram_used_gb", "ram_total_gb", HUD_MEMORY_LIMITS);
  s.disk = usage_row(s.disk.label, disk, stats, "disk_used_gb", "disk_total_gb", HUD_DISK_LIMITS);

  HudRate up = hud_net_rate(number(stats, "net_up_kbs"));
  HudRate down = hud_net_rate(number(stats, "net_dn_kbs"));
  s.up_value = std::move(up.value);
  s.up_unit = std::move(up.unit);
  s.down_value = std::move(down.value);
  s.down_unit = std::move(down.unit);

  set_processes(s, stats);
  return true;
}

Json hud_scene_summary(const platform::HudScene& s) {
  Json out;
  out["pill"] = s.pill_text;
  out["pill_colour"] = hud_colour_text(s.pill_colour);
  out["pulse"] = s.pill_pulses;
  out["cpu"] = s.cpu_text;
  out["cpu_colour"] = hud_colour_text(s.cpu_colour);
  out["ring"] = hud_ring_dash(s.ring_pct);
  Json spark = Json::array();
  for (const auto& p : s.spark) spark.push_back(hud_fixed(p.x, 1) + "," + hud_fixed(p.y, 1));
  out["spark"] = std::move(spark);
  out["ghz"] = s.ghz;
  out["peak"] = s.peak;
  out["uptime"] = s.uptime;
  // Each row yields four keys, such as memory, memory_pct, memory_colour and memory_bar; the
  // pointers avoid copying the rows.
  for (const auto& [key, row] : {std::pair{"memory", &s.memory}, std::pair{"disk", &s.disk}}) {
    const std::string k = key;
    out[k] = row->text;
    out[k + "_pct"] = row->pct;
    out[k + "_colour"] = hud_colour_text(row->colour);
    out[k + "_bar"] = round_to(row->bar_pct, 2);
  }
  out["up"] = s.up_value;
  out["up_unit"] = s.up_unit;
  out["down"] = s.down_value;
  out["down_unit"] = s.down_unit;
  if (s.list == platform::HudProcessList::loading) {
    out["procs"] = "Loading…";
  } else if (s.list == platform::HudProcessList::empty) {
    out["procs"] = "No data yet…";
  } else {
    Json rows = Json::array();
    for (const auto& p : s.processes)
      rows.push_back(Json::array({p.name, p.cpu, p.mem, hud_colour_text(p.colour), round_to(p.bar_pct, 2)}));
    out["procs"] = std::move(rows);
  }
  return out;
}

}  // namespace tavro::monitor
