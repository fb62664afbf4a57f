#pragma once

#include <string>

#include "base/result.h"

namespace tavro::platform {

// Desktop notifications (a balloon or a bubble with a title and one message).
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Fails with the reason when the desktop shows no notifications (no notification service).
  virtual Result<void> notify(const std::string& title, const std::string& message) = 0;
};

}  // namespace tavro::platform
