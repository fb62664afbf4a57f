#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::platform {

// What the HUD window shows, decided by the monitor's view model and drawn as it is by the
// desktop's native HUD view: every text is final, every colour a 0xRRGGBB value, every bar a
// percent of its track. The view only adds motion (bars and ring move to these values, the status
// dot pulses) and the clock.
struct HudUsageRow {
  std::string label;  // "Memory", "Disk /"
  std::string text;   // "6.4 / 16 GB"
  std::string pct;    // "40%"
  double bar_pct = 0.0;
  std::uint32_t colour = 0;
  bool operator==(const HudUsageRow&) const = default;
};

struct HudProcessRow {
  std::string name;  // cut with an ellipsis by the view when too wide; the tooltip shows it whole
  double bar_pct = 0.0;
  std::string cpu;  // "71%"
  std::string mem;  // "1.5 GB"
  std::uint32_t colour = 0;
  bool operator==(const HudProcessRow&) const = default;
};

struct HudSparkPoint {
  double x = 0.0;  // 0..200
  double y = 0.0;  // 0..34
  bool operator==(const HudSparkPoint&) const = default;
};

enum class HudProcessList { loading, empty, rows };

struct HudScene {
  std::string pill_text;
  std::uint32_t pill_colour = 0;
  bool pill_pulses = false;  // the status dot pulses while the HUD polls, except at "Critical"

  std::string cpu_text;  // the ring's centre
  double ring_pct = 0.0;
  std::uint32_t cpu_colour = 0;
  std::vector<HudSparkPoint> spark;
  std::string ghz;
  std::string peak;
  std::string uptime;

  HudUsageRow memory;
  HudUsageRow disk;

  std::string up_value;
  std::string up_unit;
  std::string down_value;
  std::string down_unit;

  HudProcessList list = HudProcessList::loading;
  std::vector<HudProcessRow> processes;

  bool operator==(const HudScene&) const = default;
};

}  // namespace tavro::platform
