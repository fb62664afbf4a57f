#pragma once

#include <array>
#include <string>

#include "base/json.h"
#include "platform/hud_scene.h"

namespace tavro::monitor {

inline constexpr std::size_t HUD_HISTORY = 40;
inline constexpr double HUD_SPARK_W = 200;
inline constexpr double HUD_SPARK_H = 34;
inline constexpr double HUD_RING_R = 30;

// What the HUD shows, from the answers of get_stats: the level rules, the formats and the
// sparkline's geometry in one place. The native HUD draws its scene; the browser-mode HUD page
// follows the same rules, and one table of cases (tests/fixtures/hud_view_cases.json) checks both.
class HudViewModel {
 public:
  // `drive_label` names the system drive in the disk row ("Disk /").
  explicit HudViewModel(const std::string& drive_label = "/");

  // Takes one answer of get_stats. An answer that is no record, or that has `error`, changes
  // nothing and returns false.
  bool refresh(const Json& stats);
  const platform::HudScene& scene() const { return scene_; }

 private:
  std::array<double, HUD_HISTORY> history_{};
  double peak_ = 0.0;
  platform::HudScene scene_;
};

// The sparkline's points for the values, scaled to their highest (at least 1).
std::vector<platform::HudSparkPoint> hud_spark_points(const std::array<double, HUD_HISTORY>& values);
// "169.6 188.5": the ring's arc and its circumference, as the page's dash array says it.
std::string hud_ring_dash(double ring_pct);

// The scene's texts and levels by the names of the shared table of cases.
Json hud_scene_summary(const platform::HudScene& scene);

}  // namespace tavro::monitor
