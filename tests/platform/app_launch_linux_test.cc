/*
 * Tests program lookup, detached starts, URI opening and the list of desktop applications on
 * Linux. Each test builds its own small file tree in a temporary directory and points the fake
 * environment's PATH and XDG variables at it, so installed programs do not affect lookups. Started
 * programs are shell scripts that write what they received to a file. Since they run detached, a
 * test learns of their end only through a marker file.
 */
#include "platform/linux/app_launch_linux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

TEST(SplitExec, QuotingAndFieldCodes) {
  struct Case {
    const char* exec;
    std::vector<std::string> argv;
  };
  // An argument that is only a field code vanishes, while "--file=%f" keeps its fixed part and
  // "%%" becomes one percent sign. Double quotes hold blanks together, and inside them a backslash
  // before a quote, dollar, backslash or backtick is removed. Nothing is expanded: $HOME stays as
  // text.
  const Case cases[] = {
      {"firefox %u", {"firefox"}},
      {"env FOO=1  app %U --x", {"env", "FOO=1", "app", "--x"}},
      {"\"/opt/My App/app\" --file=%f", {"/opt/My App/app", "--file="}},
      {R"(sh -c "echo \"hi\" \$HOME \\ \`x\`")", {"sh", "-c", R"(echo "hi" $HOME \ `x`)"}},
      {"app 100%% %i %c %k", {"app", "100%"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_exec(c.exec), c.argv) << c.exec;
}

class AppLaunchLinuxTest : public ::testing::Test {
 protected:
  AppLaunchLinuxTest() {
    env.home_dir = tmp.path();
    fs::create_directories(bin);
    // Four kinds of PATH entry: relative, usable, empty and missing. The launch member already
    // exists when this body runs, so it has to look the variables up when it is called.
    env.vars = {{"PATH", "relative:" + bin.string() + "::/nonexistent"},
                {"XDG_DATA_HOME", (tmp / "user").string()},
                {"XDG_DATA_DIRS", (tmp / "sys1").string() + ":" + (tmp / "sys2").string()}};
  }
  void write(const fs::path& p, const std::string& text, bool executable = false) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary and closes at the end of this statement. That matters for scripts,
    // since Linux refuses to execute a file still open for writing.
    std::ofstream(p) << text;
    if (executable) fs::permissions(p, fs::perms::owner_all);
  }
  // The file a started script writes, once it is complete.
  std::string wait_for(const fs::path& p) {
    for (int i = 0; i < 500; ++i) {
      // The output file appears before it is fully written, so only the marker counts. After 500
      // rounds of 10 ms, about 5 s, the fallback text makes the comparison fail visibly.
      if (fs::exists(p.string() + ".done")) {
        std::ifstream in(p);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<timeout>";
  }

  fakes::TempDir tmp;
  fs::path bin = tmp / "bin";
  fakes::FakeEnvironment env;
  LinuxAppLaunch launch{env};
};

TEST_F(AppLaunchLinuxTest, FindOnPathSkipsRelativeEntriesAndNonExecutables) {
  write(bin / "tool", "#!/bin/sh\n", true);
  write(bin / "data", "x");
  write(tmp / "relative/rel", "#!/bin/sh\n", true);
  EXPECT_EQ(launch.find_on_path("tool"), bin / "tool");
  EXPECT_FALSE(launch.find_on_path("data"));
  EXPECT_FALSE(launch.find_on_path("rel"));
  // A name must be a single file name: one with a slash is refused even though the file exists.
  // ".." and the empty name would lead to directories, which usually carry execute permission too.
  EXPECT_FALSE(launch.find_on_path("bin/tool"));
  EXPECT_FALSE(launch.find_on_path(".."));
  EXPECT_FALSE(launch.find_on_path(""));
}

TEST_F(AppLaunchLinuxTest, StartsDetachedWithPlainArgumentsInASessionOfItsOwn) {
  const fs::path out = tmp / "out.txt";
  // The script prints its arguments one per line. It then compares field 6 of its stat entry, the
  // session id, with its own process id; they match only for a session leader. The marker is
  // touched last.
  write(bin / "record",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() +
            "'\n[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ] && echo leader >> '" + out.string() + "'\ntouch '" +
            out.string() + ".done'\n",
        true);
  // These arguments would do something if a shell read them. They must arrive as plain text, and
  // "a b" must stay one argument.
  ASSERT_TRUE(launch.start_detached("record", {"; rm -rf ~", "$(reboot)", "a b"}));
  EXPECT_EQ(wait_for(out), "; rm -rf ~\n$(reboot)\na b\nleader\n");

  // A bare name missing from PATH and a full path to no file are both reported as not found.
  const auto missing = launch.start_detached("no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found);
  const auto not_exec = launch.start_detached((tmp / "nothing").string(), {});
  ASSERT_FALSE(not_exec);
  EXPECT_TRUE(not_exec.error().not_found);
}

TEST_F(AppLaunchLinuxTest, UrisGoToTheDefaultHandlerAsOneArgument) {
  EXPECT_TRUE(launch.open_uri("spotify:").error().not_found);  // no xdg-open, no gio
  const fs::path out = tmp / "uri.txt";
  // Each argument ends in a bar, so the output shows where one stops: "open" first, then the URI
  // with its blank intact.
  write(bin / "gio", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + out.string() + "'\ntouch '" + out.string() + ".done'\n",
        true);
  ASSERT_TRUE(launch.open_uri("spotify:track x"));
  EXPECT_EQ(wait_for(out), "open|spotify:track x|");
  // A handler is present by now, so the error for this option-like text must not claim that none
  // was found.
  EXPECT_FALSE(launch.open_uri("--help").error().not_found);
}

TEST_F(AppLaunchLinuxTest, DesktopAppsOfUserThenSystemWithShadowing) {
  const std::string app = "[Desktop Entry]\nType=Application\nExec=prog %F\nName=";
  write(tmp / "user/applications/b.desktop", app + "User B\n");
  // The id is the path below the applications directory with slashes turned into dashes, here
  // vendor-a.desktop. The system file of that name therefore counts as the same application.
  write(tmp / "user/applications/vendor/a.desktop", app + "User Vendor A\n");
  write(tmp / "user/applications/gone.desktop", app + "Gone\nHidden=true\n");
  write(tmp / "sys1/applications/b.desktop", app + "System B\n");        // shadowed by the user's
  write(tmp / "sys1/applications/gone.desktop", app + "System Gone\n");  // removed by the user's copy
  write(tmp / "sys1/applications/vendor-a.desktop", app + "Same Id\n");  // id vendor-a.desktop again
  write(tmp / "sys1/applications/menu.desktop", app + "Menu\nNoDisplay=true\n");
  write(tmp / "sys1/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=x\n");
  write(tmp / "sys1/applications/noexec.desktop", "[Desktop Entry]\nType=Application\nName=NoExec\n");
  write(tmp / "sys2/applications/c.desktop", "[Desktop Entry]\nType=Application\nExec=c\n");
  write(tmp / "sys2/applications/readme.txt", app + "Not an entry\n");

  std::vector<std::string> names;
  for (const DesktopApp& a : launch.list_desktop_apps()) names.push_back(a.name);
  // The user's directory wins over sys1 and sys2. A hidden entry is dropped together with its
  // system copy, and NoDisplay, a type other than Application or a missing Exec also exclude a
  // file. The entry without a Name is still listed, as "c".
  EXPECT_EQ(names, (std::vector<std::string>{"User B", "User Vendor A", "c"}));
  const auto apps = launch.list_desktop_apps();
  ASSERT_FALSE(apps.empty());
  EXPECT_EQ(apps[0].exec, std::vector<std::string>{"prog"});
  EXPECT_EQ(apps[0].path, tmp / "user/applications/b.desktop");
}

}  // namespace
}  // namespace tavro::platform
