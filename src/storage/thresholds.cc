/*
 * Builds the monitor's starting limits from the shared constants; disk_pct becomes 100 - 20 = 80.
 */
#include "storage/thresholds.h"

namespace tavro::storage {

std::map<std::string, int> monitor_defaults() {
  return {
      {"cpu_pct", CPU_PCT_WARN},
      {"ram_pct", RAM_PCT_WARN},
      {"disk_pct", 100 - DISK_PCT_WARN},
      {"battery_pct", BATTERY_PCT_LOW},
  };
}

}  // namespace tavro::storage
