// Tavro's side of bench/events.mjs: the Events page's get_events (events and summary) over the
// journal files given, printed as JSON.
//
//   events_tavro <hours> <file.journal>...
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "diagnostics/events.h"
#include "platform/linux/journal_reader.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <hours> <file.journal>...\n", argv[0]);
    return 2;
  }
  tavro::platform::JournalLocation where;
  for (int i = 2; i < argc; ++i) where.files.emplace_back(argv[i]);
  const tavro::platform::LinuxEventSource source(where);
  tavro::platform::LinuxPlatform platform;
  const tavro::diagnostics::EventLog log(source, platform.services().clock);
  const tavro::Json answer = log.bridge_events(tavro::Json(std::atoll(argv[1])), tavro::Json(3));
  std::printf("%s\n", tavro::to_json_text(answer).c_str());
  return 0;
}
