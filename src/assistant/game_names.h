#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "assistant/game_catalogue.h"

// The game advisor's pure parts: the title a message asks about, the catalogue key it names, and
// the tiers of processor and graphics names.
namespace tavro::assistant {

struct GpuTier {
  int tier = 0;
  bool discrete = false;
};

// The title a chat message asks about ("can my pc run valorant?" → "valorant").
std::string extract_name(std::string_view message);
// The catalogue key a query names, by key, alias or (from 4 letters) a partial name.
std::optional<std::string> resolve_name(std::string_view query);
// Tier 1-10 of a processor name.
int _cpu_tier(std::string_view name);
// Tier 0-10 of a graphics adapter name, and whether it is a discrete adapter.
GpuTier _gpu_tier(std::string_view name);
// The same, absent for an adapter the rules do not recognise (which _gpu_tier scores 3).
std::optional<GpuTier> recognised_gpu_tier(std::string_view name);

}  // namespace tavro::assistant
