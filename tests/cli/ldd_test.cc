// The command line and the benchmarks load no toolkit: only the desktop program links it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/linux_platform.h"

namespace tavro::cli {
namespace {

std::vector<std::string> headless_programs() {
  std::vector<std::string> out;
  std::stringstream list(TAVRO_HEADLESS_PROGRAMS);
  for (std::string p; std::getline(list, p, '|');)
    if (!p.empty()) out.push_back(p);
  return out;
}

TEST(HeadlessPrograms, LoadNoToolkitLibrary) {
  const auto runner = platform::make_linux_process_runner();
  const auto programs = headless_programs();
  ASSERT_FALSE(programs.empty());
  for (const std::string& program : programs) {
    const auto run = runner->run({"ldd", program}, {});
    ASSERT_TRUE(run.has_value()) << program;
    ASSERT_EQ(run->exit_code, 0) << program << ": " << run->err;
    EXPECT_NE(run->out.find("libc.so"), std::string::npos) << program;  // ldd did list the libraries
    for (const char* toolkit : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "appindicator", "libnotify"})
      EXPECT_EQ(run->out.find(toolkit), std::string::npos) << program << " loads " << toolkit << ":\n" << run->out;
  }
}

}  // namespace
}  // namespace tavro::cli
