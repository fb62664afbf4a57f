#pragma once

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/process_runner.h"
#include "platform/random.h"

namespace tavro::platform {

// The operating-system services a core service may use, handed to it by reference.
struct Platform {
  Environment& env;
  KnownFolders& folders;
  Clock& clock;
  Random& random;
  ProcessRunner& runner;
};

}  // namespace tavro::platform
