/*
 * Turns HUD figures into text, colours and a status level, with no state between calls. The rate,
 * memory and clock texts get their rounding from hud_whole and hud_fixed, and HUD_DASH stands in
 * where a function has no usable value.
 */
#include "monitor/hud_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/rounding.h"

namespace tavro::monitor {

std::uint32_t hud_level_colour(double value, HudLimits limits) {
  // Critical comes first, since a value that reaches it normally passes the warning limit too. NaN
  // fails both tests and gets teal.
  if (value >= limits.critical) return HUD_RED;
  if (value >= limits.warning) return HUD_AMBER;
  return HUD_TEAL;
}

int hud_status_level(double cpu, double memory, double disk) {
  if (cpu >= HUD_CPU_LIMITS.critical || memory >= HUD_MEMORY_LIMITS.critical || disk >= HUD_DISK_LIMITS.critical)
    return 2;
  if (cpu >= HUD_CPU_LIMITS.warning || memory >= HUD_MEMORY_LIMITS.warning || disk >= HUD_DISK_LIMITS.warning)
    return 1;
  return 0;
}

std::string hud_colour_text(std::uint32_t colour) {
  // Room for "#", six digits and the terminator; the mask below keeps the colour to six digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour & 0xFFFFFF));
  return text;
}

std::string hud_whole(double value) { return std::to_string(round_whole(value)); }

std::string hud_fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, round_to(value, digits));
  // "-0.0" reads as 0 on the page too.
  std::string out = text;
  // Drops the sign only if nothing but zeros follows: -0.04 with one digit becomes "0.0", while
  // -0.5 keeps its sign.
  if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string hud_plain(double value) {
  if (!std::isfinite(value)) return HUD_DASH;
  if (value == 0.0) return "0";
  // Whole numbers are printed in full here because to_chars prefers the shorter form and would
  // write 100000 as "1e+05".
  if (std::abs(value) < 1e21 && value == std::trunc(value)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string(HUD_DASH);
}

HudRate hud_net_rate(double kb) {
  // The unit is chosen before rounding, so 1023.7 shows as 1024 KB/s and 1024 as 1.0 MB/s.
  if (kb >= 1024) return {hud_fixed(kb / 1024, 1), "MB/s"};
  return {hud_whole(kb), "KB/s"};
}

std::string hud_uptime(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return HUD_DASH;
  const auto total = static_cast<long long>(std::floor(seconds));
  // 273900 seconds give 3 days, 4 hours and 5 minutes.
  const long long d = total / 86400;
  const long long h = total % 86400 / 3600;
  const long long m = total % 3600 / 60;
  char text[64];
  if (d > 0)
    std::snprintf(text, sizeof text, "%lldd %lldh %02lldm", d, h, m);
  else
    std::snprintf(text, sizeof text, "%lldh %02lldm", h, m);
  return text;
}

std::string hud_process_memory(double mb) {
  if (mb >= 1024) return hud_fixed(mb / 1024, 1) + " GB";
  return hud_whole(mb) + " MB";
}

std::string hud_ghz(double ghz) {
  if (!std::isfinite(ghz) || ghz == 0.0) return HUD_DASH;
  return hud_fixed(ghz, 2) + " GHz";
}

}  // namespace tavro::monitor
