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

// Every shared library costs a small command start-up time (libsystemd alone brought seven and
// took longer to load than a duplicate search of a Downloads folder, and the C++ run-time half
// of the start-up of a program that needs nothing else): outside the sanitizer builds the
// command line loads the C library and nothing else.
TEST(HeadlessPrograms, TheCommandLineLoadsOnlyTheCLibrary) {
  if (!TAVRO_CLI_ARCHIVES) GTEST_SKIP() << "this build links the shared libraries";
  const auto run = platform::make_linux_process_runner()->run({"ldd", TAVRO_CLI}, {});
  ASSERT_TRUE(run.has_value());
  ASSERT_EQ(run->exit_code, 0) << run->err;
  std::stringstream lines(run->out);
  int listed = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    const std::string name = line.substr(start, line.find_first_of(" \t", start) - start);
    ++listed;
    bool allowed = false;
    for (const char* runtime : {"linux-vdso.so", "libm.so", "libc.so", "ld-linux"})
      allowed = allowed || name.find(runtime) != std::string::npos;
    EXPECT_TRUE(allowed) << "tavro-cli loads " << name << ":\n" << run->out;
  }
  EXPECT_GE(listed, 3) << run->out;
}

}  // namespace
}  // namespace tavro::cli
