/*
 * Tests the rule that keeps Windows console programs from opening a window. A command is reduced
 * to its bare program name, the name is looked up in a fixed list, and a match sets a creation
 * flag unless the caller chose flags of its own. The tests follow these steps in order. The
 * platform is passed as an argument, so both sides of the rule can be checked on one system.
 */
#include "platform/console_tools.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>

namespace tavro::platform {
namespace {

std::string ascii_upper_first(std::string text) {
  // The cast matters because toupper is undefined for negative values, which a plain char can
  // hold.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

TEST(ProgramBaseName, ListTakesLastComponentInLowerCase) {
  const struct {
    std::vector<std::string> args;
    std::string name;
  } cases[] = {
      {{R"(C:\Windows\System32\WindowsPowerShell\v1.0\PowerShell.EXE)", "-NoProfile"}, "powershell.exe"},
      {{"/usr/bin/pwsh"}, "pwsh"},
      {{R"(C:\tools/bin\IpConfig)"}, "ipconfig"},  // whichever separator comes last
      {{"cmd.exe", R"(C:\other\reg.exe)"}, "cmd.exe"},  // only the first element counts
      {{R"(C:\dir\)"}, ""},
      {{""}, ""},
      {{}, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(program_base_name(cases[i].args), cases[i].name) << "case " << i;
  }
}

TEST(ProgramBaseName, TextStopsAtFirstWhiteSpaceWithoutQuoteHandling) {
  const struct {
    std::string_view text;
    std::string name;
  } cases[] = {
      {R"(  C:\Windows\system32\CMD.exe /c dir)", "cmd.exe"},
      {"\tpowershell\t-NoProfile", "powershell"},
      {"/usr/bin/tasklist", "tasklist"},
      // A quoted path is cut at its first blank like any other text.
      {R"("C:\Program Files\PowerShell\7\pwsh.exe" -c x)", "program"},
      {"   ", ""},
      {"", ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(program_base_name(cases[i].text), cases[i].name) << "case " << i;
  }
}

TEST(ConsoleTools, EveryToolInBothFormsAndNothingElse) {
  const char* bare[] = {"powershell", "pwsh", "cmd",      "powercfg", "wmic",     "netsh",
                        "tasklist",   "taskkill", "reg", "sc",       "ipconfig", "systeminfo"};
  std::set<std::string> expected;
  for (const char* name : bare) {
    expected.insert(name);
    expected.insert(std::string(name) + ".exe");
  }
  // Comparing whole sets catches an extra name as well as a missing one: 12 tools in two forms
  // make 24 entries.
  EXPECT_EQ(std::set<std::string>(CONSOLE_TOOLS.begin(), CONSOLE_TOOLS.end()), expected);
  // The capital first letter shows that the lookup ignores case.
  for (const std::string& name : expected) EXPECT_TRUE(is_console_tool(ascii_upper_first(name))) << name;
  // Near misses: a different extension, a prefix, an added suffix and the empty name. The whole
  // name has to match.
  for (std::string_view other : {"taskmgr", "explorer.exe", "msedge", "calc.exe", "cmd.com", "xcmd", "", "sc.exe.bak"}) {
    EXPECT_FALSE(is_console_tool(other)) << other;
  }
}

TEST(ConsoleWindowRule, FlagOnlyForConsoleToolsWithoutCallerFlags) {
  constexpr std::uint32_t DETACHED = 0x00000008 | 0x00000200;  // detached process, new process group
  // A caller's 0 counts as no choice, so cmd.exe still gets the flag, while the nonzero DETACHED
  // value is kept unchanged. Where the rule does not apply, 0 stays 0 and an unset value stays
  // unset; the two are not merged.
  const struct {
    std::vector<std::string> args;
    std::optional<std::uint32_t> caller_flags;
    bool on_windows;
    std::optional<std::uint32_t> flags;
  } cases[] = {
      {{R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)", "-Command", "x"}, {}, true, CREATE_NO_WINDOW},
      {{"POWERSHELL"}, {}, true, CREATE_NO_WINDOW},
      {{"SystemInfo.EXE"}, {}, true, CREATE_NO_WINDOW},
      {{"taskmgr"}, {}, true, {}},
      {{"explorer", R"(C:\Users)"}, {}, true, {}},
      {{"msedge.exe"}, {}, true, {}},
      {{"cmd.exe", "/c", "start"}, DETACHED, true, DETACHED},
      {{"cmd.exe"}, 0u, true, CREATE_NO_WINDOW},
      {{"notepad.exe"}, 0u, true, 0u},
      {{}, {}, true, {}},
      {{"powershell"}, {}, false, {}},
      {{"cmd.exe"}, 0u, false, 0u},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    RunOptions options;
    options.creation_flags = cases[i].caller_flags;
    EXPECT_EQ(apply_console_window_rule(options, cases[i].args, cases[i].on_windows).creation_flags, cases[i].flags)
        << "case " << i;
    // The rule returns a changed copy, so options that a caller reuses for another program do not
    // carry the flag along.
    EXPECT_EQ(options.creation_flags, cases[i].caller_flags) << "case " << i;
  }
}

TEST(ConsoleWindowRule, OtherOptionsPassThroughAndCallerKeepsItsOwn) {
  RunOptions options;
  options.capture_output = false;
  options.decode_text = false;
  options.timeout = std::chrono::milliseconds(1500);
  options.working_dir = "/srv/work";
  options.stdin_text = "input";
  // The name matches and no flags are set, so the rule does act here; the checks below show that
  // it changes only the flags.
  const RunOptions result = apply_console_window_rule(options, {"pwsh.exe"}, true);

  EXPECT_EQ(result.creation_flags, CREATE_NO_WINDOW);
  EXPECT_FALSE(result.capture_output);
  EXPECT_FALSE(result.decode_text);
  EXPECT_EQ(result.timeout, std::chrono::milliseconds(1500));
  EXPECT_EQ(result.working_dir, std::filesystem::path("/srv/work"));
  EXPECT_EQ(result.stdin_text, "input");
  EXPECT_FALSE(options.creation_flags.has_value());
}

}  // namespace
}  // namespace tavro::platform
