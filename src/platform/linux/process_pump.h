#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/linux/process_spawn.h"

namespace tavro::platform {

struct PumpResult {
  bool timed_out = false;
  int status = -1;  // wait status; -1 when the child was reaped elsewhere
  std::string out;
  std::string err;
};

// Feeds standard input, reads standard output and error together (so that a program filling one
// pipe never blocks while we wait on the other) and reaps the child. When the deadline passes, the
// child's whole process group is killed and reaped and what was read so far is kept.
PumpResult pump_child(SpawnedChild& child, const std::string* stdin_text,
                      std::optional<std::chrono::steady_clock::time_point> deadline);

}  // namespace tavro::platform
