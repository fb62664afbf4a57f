/*
 * Checks that arguments turn into a browser mode with an optional port, where 0 means none was
 * given, and that malformed arguments yield no options.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace tavro::app {
namespace {

TEST(CommandLine, Options) {
  EXPECT_FALSE(parse_command_line({})->browser_mode);
  const auto browser = parse_command_line({"--browser"});
  EXPECT_TRUE(browser->browser_mode);
  EXPECT_EQ(browser->port, 0);
  EXPECT_EQ(parse_command_line({"--browser=8123"})->port, 8123);
  // 70000 is above 65535, the highest port, and "--brow" shows that shortened names are refused.
  for (const char* bad : {"--browser=", "--browser=70000", "--browser=12x", "--brow", "-x"})
    EXPECT_FALSE(parse_command_line({bad})) << bad;
}

}  // namespace
}  // namespace tavro::app
