/*
 * Answers the autostart query with a copy of the list that a test has filled in.
 */
#pragma once

#include <vector>

#include "platform/autostart.h"

namespace tavro::fakes {

class FakeAutostart final : public platform::Autostart {
 public:
  std::vector<platform::AutostartEntry> entries;
  std::vector<platform::AutostartEntry> list_entries() const override { return entries; }
};

}  // namespace tavro::fakes
