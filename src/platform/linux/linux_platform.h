#pragma once

#include <memory>

#include "platform/platform.h"

namespace tavro::platform {

// Owns the Linux implementations of every platform service.
class LinuxPlatform {
 public:
  LinuxPlatform();
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Platform& services() { return *services_; }

 private:
  std::unique_ptr<Environment> env_;
  std::unique_ptr<KnownFolders> folders_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Random> random_;
  std::unique_ptr<ProcessRunner> runner_;
  std::unique_ptr<Platform> services_;
};

std::unique_ptr<ProcessRunner> make_linux_process_runner();

}  // namespace tavro::platform
