#pragma once

#include <chrono>
#include <string>

#include "diagnostics/events.h"
#include "fakes/fake_platform.h"
#include "journal_fixture.h"
#include "platform/linux/journal_reader.h"

namespace tavro::tests {

// A folder of journal files made at the fake clock's "now", and the event log reading it.
struct JournalRig {
  fakes::TempDir dir;
  fakes::FakeClock clock;
  platform::LinuxEventSource source{platform::JournalLocation{{}, dir.path() / "journal"}};
  diagnostics::EventLog log{source, clock};

  JournalRig() { std::filesystem::create_directories(dir.path() / "journal"); }

  std::int64_t now_us() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock.wall.time_since_epoch()).count();
  }
  std::filesystem::path add(const std::string& name, const std::string& text) {
    return make_journal(dir.path() / "journal", name, text, now_us());
  }
};

// One export entry `seconds_ago` before now.
inline std::string entry(int seconds_ago, int priority, const std::string& source, const std::string& message) {
  return "__REALTIME_TIMESTAMP=@-" + std::to_string(seconds_ago) + "\nPRIORITY=" + std::to_string(priority) +
         "\nSYSLOG_IDENTIFIER=" + source + "\n_UID=0\nMESSAGE=" + message + "\n\n";
}

}  // namespace tavro::tests
