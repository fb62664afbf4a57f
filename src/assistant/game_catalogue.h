#pragma once

#include <array>
#include <string_view>

namespace tavro::assistant {

// The minimum a title needs, as coarse tiers.
struct Requirement {
  int cpu_tier;       // 1-10
  int ram_gb;
  int gpu_tier;       // 0-10
  bool gpu_required;  // a discrete adapter; integrated graphics fails outright
  int disk_gb;        // install size on the system drive
  std::string_view kind;  // "game" or "app"
};

struct CatalogueEntry {
  std::string_view key;  // the lower-case title
  Requirement req;
};

struct Alias {
  std::string_view alias;
  std::string_view key;
};

extern const std::array<CatalogueEntry, 73> KNOWN_APPS;
extern const std::array<Alias, 92> ALIASES;

}  // namespace tavro::assistant
