// Tavro's side of organize.mjs: sorts every file lying in a folder into its category folder, one
// move batch per category as the Organizer section does, with the journal and the log written
// into the given log folder. Prints the number of files moved.
//
//   organize_tavro FOLDER LOG_FOLDER
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "base/local_time.h"
#include "files/organizer.h"
#include "files/organizer_categories.h"

namespace {

class SystemClock final : public tavro::platform::Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point steady_now() const override { return std::chrono::steady_clock::now(); }
  tavro::LocalTime local(std::chrono::system_clock::time_point t) const override { return tavro::to_local_time(t); }
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3) {
    std::fprintf(stderr, "usage: organize_tavro FOLDER LOG_FOLDER\n");
    return 2;
  }
  const fs::path folder = argv[1];
  std::map<std::string, tavro::Json> batches;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    batches[std::string(tavro::files::category_of(name).name)].push_back(entry.path().string());
  }
  SystemClock clock;
  tavro::files::Organizer organizer({argv[2], tavro::scan::ProtectedRoots({}), clock, {}});
  long moved = 0;
  for (const auto& [category, paths] : batches) {
    const tavro::Json result = organizer.organize_category(folder, category, paths);
    moved += result["moved"].get<long>();
    if (result["failed"].get<long>() != 0) {
      std::fprintf(stderr, "%s: %s\n", category.c_str(), result["errors"].dump().c_str());
      return 1;
    }
  }
  std::printf("%ld\n", moved);
  return 0;
}
