#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "assistant/game_catalogue.h"
#include "assistant/game_names.h"
#include "base/json.h"
#include "platform/clock.h"
#include "platform/graphics_adapters.h"
#include "platform/metrics_source.h"
#include "platform/system_probe.h"

// Whether this machine can run a game or application, from a fixed catalogue of minimum
// requirements and the machine's processor, graphics, memory and free space; no network.
namespace tavro::assistant {

inline constexpr std::chrono::seconds SPECS_TTL{300};

// The machine as the advisor compares it.
struct PcSpecs {
  std::string cpu_name;
  int cpu_cores = 0;
  int cpu_tier = 0;
  std::string gpu_name;
  int gpu_tier = 0;
  bool gpu_discrete = false;
  int ram_gb = 0;
  int disk_free_gb = 0;
  int disk_total_gb = 0;
};
Json specs_json(const PcSpecs& specs);

// The verdict for a query against given specs (the advisor result).
Json check_specs(std::string_view query, const PcSpecs& specs);
// The plain summary of an advisor result, shown when the model is not there.
std::string summary_text(const Json& result);

// Reads the machine (processor and graphics cached for SPECS_TTL; memory and disk always live).
// Safe to use from several threads.
class GameAdvisor {
 public:
  GameAdvisor(const platform::HardwareFactsSource& hardware, const platform::SystemProbe& probe,
              const platform::MetricsSource& metrics, platform::Clock& clock)
      : hardware_(hardware), probe_(probe), metrics_(metrics), clock_(clock) {}

  PcSpecs get_pc_specs(bool force = false);
  // With no specs given, the machine's own.
  Json check_pc_for(std::string_view query, const std::optional<PcSpecs>& specs = std::nullopt);

 private:
  struct Cached {
    PcSpecs specs;  // only the processor and graphics fields
    std::chrono::steady_clock::time_point read_at;
  };
  const platform::HardwareFactsSource& hardware_;
  const platform::SystemProbe& probe_;
  const platform::MetricsSource& metrics_;
  platform::Clock& clock_;
  std::mutex mutex_;
  std::optional<Cached> cache_;
};

}  // namespace tavro::assistant
