#pragma once

#include <cstdint>
#include <string>

namespace tavro::monitor {

// The HUD's level colours and limits, shared by the native HUD and (through the shared table of
// cases) the HUD page for browser mode.
inline constexpr std::uint32_t HUD_TEAL = 0x00D4AA;
inline constexpr std::uint32_t HUD_AMBER = 0xF5A524;
inline constexpr std::uint32_t HUD_RED = 0xF06B6B;

struct HudLimits {
  double warning;
  double critical;
};
inline constexpr HudLimits HUD_CPU_LIMITS{75, 90};
inline constexpr HudLimits HUD_MEMORY_LIMITS{80, 90};
inline constexpr HudLimits HUD_DISK_LIMITS{85, 95};
inline constexpr HudLimits HUD_PROCESS_LIMITS{40, 70};

inline constexpr const char* HUD_DASH = "—";

std::uint32_t hud_level_colour(double value, HudLimits limits);
// 0 healthy, 1 high load, 2 critical.
int hud_status_level(double cpu, double memory, double disk);
std::string hud_colour_text(std::uint32_t colour);  // "#F5A524"

// Ties to even on the exact binary value, as whole text ("2.5" → "2") or with `digits` decimals.
std::string hud_whole(double value);
std::string hud_fixed(double value, int digits);
// The shortest text that reads back as the same number (16.0 → "16", 120.5 → "120.5").
std::string hud_plain(double value);

struct HudRate {
  std::string value;
  std::string unit;
};
HudRate hud_net_rate(double kb_per_s);
// "3d 4h 05m", "0h 00m"; the dash for 0 or less.
std::string hud_uptime(double seconds);
std::string hud_process_memory(double mb);
// "2.50 GHz"; the dash for 0.
std::string hud_ghz(double ghz);

}  // namespace tavro::monitor
