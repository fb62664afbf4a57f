#pragma once

#include <string>
#include <vector>

namespace tavro::platform {

// A program the desktop starts when the user logs in.
struct AutostartEntry {
  std::string name;
  std::string command;
  bool machine = false;  // set up for every user rather than by this user
};

class Autostart {
 public:
  virtual ~Autostart() = default;
  // The entries that are switched on: the user's first, then the machine's. A source that cannot
  // be read contributes nothing.
  virtual std::vector<AutostartEntry> list_entries() const = 0;
};

}  // namespace tavro::platform
