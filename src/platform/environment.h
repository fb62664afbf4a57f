#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavro::platform {

// The process environment and the user's identity.
class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value; absent when it is not set.
  virtual std::optional<std::string> get(const std::string& name) const = 0;
  // The user's home folder.
  virtual std::filesystem::path home() const = 0;
  // Which backend runs: "linux" or "windows".
  virtual std::string system_name() const = 0;
  // The running program's file; empty when it cannot be told.
  virtual std::filesystem::path executable() const { return {}; }
  // This process's id.
  virtual long process_id() const { return 0; }
};

}  // namespace tavro::platform
