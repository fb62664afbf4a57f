/*
 * Follows a spoken or typed app name through the three stages of find_and_launch: the alias table,
 * programs on PATH, then desktop menu entries ranked by score_desktop_app. The fake launcher
 * supplies what is installed and records starts, opened URIs and opened menu entries, so the tests
 * can tell which stage answered and with what arguments. A stage that finds nothing hands over to
 * the next, but a real start failure in the alias table ends the search.
 */
#include "assistant/app_launcher.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/fake_app_launch.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "platform/linux/app_launch_linux.h"

namespace tavro::assistant {
namespace {

using fakes::FakeAppLaunch;
using platform::DesktopApp;
using platform::LaunchError;

const char* label_of(std::string_view name) {
  const LaunchTarget* t = resolve_app(name);
  // The pointer refers to the target's own label, so nothing is copied. A null result is fine for
  // EXPECT_STREQ, which reports a mismatch against a real string instead of reading through it.
  return t ? t->label.c_str() : nullptr;
}

TEST(ResolveApp, EveryAliasInOrderWithItsLabel) {
  // The order matters as much as the labels, because resolve_app takes the first alias that fits
  // when it matches by containment. Moving an entry can change what a longer phrase opens.
  const std::pair<const char*, const char*> expected[] = {
      {"edge", "Microsoft Edge"},
      {"microsoft edge", "Microsoft Edge"},
      {"chrome", "Google Chrome"},
      {"google chrome", "Google Chrome"},
      {"firefox", "Firefox"},
      {"vscode", "VS Code"},
      {"vs code", "VS Code"},
      {"visual studio code", "VS Code"},
      {"notepad", "Notepad"},
      {"notepad++", "Notepad++"},
      {"calculator", "Calculator"},
      {"calc", "Calculator"},
      {"explorer", "File Explorer"},
      {"file explorer", "File Explorer"},
      {"task manager", "Task Manager"},
      {"taskmgr", "Task Manager"},
      {"cmd", "Command Prompt"},
      {"command prompt", "Command Prompt"},
      {"powershell", "PowerShell"},
      {"paint", "Paint"},
      {"snipping tool", "Snipping Tool"},
      {"teams", "Microsoft Teams"},
      {"microsoft teams", "Microsoft Teams"},
      {"outlook", "Outlook"},
      {"word", "Microsoft Word"},
      {"microsoft word", "Microsoft Word"},
      {"excel", "Microsoft Excel"},
      {"microsoft excel", "Microsoft Excel"},
      {"powerpoint", "PowerPoint"},
      {"settings", "Windows Settings"},
      {"windows settings", "Windows Settings"},
      {"spotify", "Spotify"},
      {"slack", "Slack"},
      {"discord", "Discord"},
      {"zoom", "Zoom"},
      {"steam", "Steam"},
      {"notion", "Notion"},
      {"figma", "Figma"},
      {"terminal", "Windows Terminal"},
      {"windows terminal", "Windows Terminal"},
      {"snip", "Snipping Tool"},
      {"clock", "Clock"},
      {"maps", "Maps"},
      {"weather", "Weather"},
      {"store", "Microsoft Store"},
      {"microsoft store", "Microsoft Store"},
  };
  // Stops the test on a size mismatch, since the loop below indexes both tables with the same
  // counter.
  ASSERT_EQ(std::size(expected), APP_LAUNCH.size());
  for (std::size_t i = 0; i < APP_LAUNCH.size(); ++i) {
    EXPECT_EQ(APP_LAUNCH[i].alias, expected[i].first) << "alias " << i;
    EXPECT_STREQ(label_of(expected[i].first), expected[i].second) << "alias " << i;
  }
  // Every entry can start something: programs or a URI.
  for (const LaunchTarget& t : APP_TARGETS) EXPECT_TRUE(!t.programs.empty() || !t.uri.empty()) << t.label;
}

TEST(ResolveApp, ContainmentWalksTheAliasesInOrder) {
  // Containment works both ways: "the calculator" holds the alias "calculator", while "snipping"
  // lies inside the alias "snipping tool". Case and outer spaces are ignored.
  const std::pair<const char*, const char*> cases[] = {
      {"  CHROME ", "Google Chrome"},       {"the calculator", "Calculator"},
      {"excel and word", "Microsoft Word"},                                 // "word" is walked before "excel"
      {"word edge", "Microsoft Edge"},                                      // "edge" comes first of all
      {"notepad plus", "Notepad"},          {"snipping", "Snipping Tool"},  // the key inside an alias
      {"cmd.exe", "Command Prompt"},        {"settings app", "Windows Settings"},
  };
  for (const auto& [name, label] : cases) EXPECT_STREQ(label_of(name), label) << name;
  EXPECT_EQ(resolve_app("cal"), nullptr);  // under 4 characters: exact aliases only
  EXPECT_EQ(resolve_app("gimp"), nullptr);
  EXPECT_EQ(resolve_app(""), nullptr);
}

TEST(ScoreDesktopApp, ScoresOfTheNameRules) {
  struct Case {
    const char* stem;
    const char* low;
    int score;
  };
  // An equal name scores 100. A name that contains the query scores 85 less its own length, so
  // shorter names win: "gimp image editor" has 17 characters and gets 68. A query that contains
  // the name gets 75, a name holding all the query's words in another order 65, and one sharing
  // just some of them 40. The Japanese name has 7 characters but 21 bytes in UTF-8, so counting
  // bytes would give 64 instead of 78.
  const Case cases[] = {
      {"gimp", "gimp", 100},
      {"gimp image editor", "gimp", 85 - 17},
      {"gimp", "gimp 2.10", 75},
      {"image editor pro", "editor image", 65},
      {"image viewer", "image editor", 40},
      {"gone", "go xy", 0},  // words of 2 characters or fewer do not count
      {"viewer", "calendar", 0},
      {"日本語エディタ", "エディタ", 85 - 7},  // lengths in characters
  };
  for (const Case& c : cases) EXPECT_EQ(score_desktop_app(c.stem, c.low), c.score) << c.stem << " / " << c.low;
}

TEST(FindAndLaunch, WhitelistStartsTheFirstInstalledProgram) {
  FakeAppLaunch launch;
  // Plain "firefox" is absent, so the Firefox entry has to settle for the firefox-esr program.
  launch.on_path = {{"firefox-esr", "/usr/bin/firefox-esr"}, {"gnome-screenshot", "/usr/bin/gnome-screenshot"}};
  EXPECT_EQ(find_and_launch(launch, " Firefox ").text, "Opening Firefox\u2026");
  const LaunchReply snip = find_and_launch(launch, "snip");
  EXPECT_TRUE(snip.ok);
  EXPECT_EQ(snip.text, "Opening Snipping Tool\u2026");
  ASSERT_EQ(launch.starts.size(), 2u);
  // A table entry is started by its program name, whereas a PATH hit is started by its full path,
  // which is how later tests tell the two stages apart.
  EXPECT_EQ(launch.starts[0].program, "firefox-esr");
  EXPECT_TRUE(launch.starts[0].args.empty());
  // The argument comes from the table entry, not from the words typed.
  EXPECT_EQ(launch.starts[1].args, std::vector<std::string>{"--interactive"});
}

TEST(FindAndLaunch, ProtocolEntriesGoToTheDefaultHandler) {
  FakeAppLaunch launch;
  const LaunchReply r = find_and_launch(launch, "Spotify");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "Opening Spotify\u2026");
  // The URI is the fixed one from the table; with nothing on PATH here, no program start can stand
  // in for it.
  EXPECT_EQ(launch.uris, std::vector<std::string>{"spotify:"});
  EXPECT_TRUE(launch.starts.empty());
}

TEST(FindAndLaunch, StartFailureOfTheWhitelistIsReported) {
  FakeAppLaunch launch;
  launch.on_path = {{"gnome-calculator", "/usr/bin/gnome-calculator"}, {"calculator", "/opt/calculator"}};
  // The false flag marks a real failure, as opposed to a missing program or handler. The second
  // program is on PATH so that a wrong fall-through would have something to start.
  launch.failures["gnome-calculator"] = LaunchError{false, "Permission denied"};
  const LaunchReply r = find_and_launch(launch, "calculator");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "Could not open Calculator: Permission denied");
  // The fake records an attempt even when it is set to fail, so a count of 1 means one try and no
  // second.
  EXPECT_EQ(launch.starts.size(), 1u);  // no fall-through after a real failure
}

TEST(FindAndLaunch, MissingWhitelistProgramFallsThroughToPath) {
  FakeAppLaunch launch;
  launch.on_path = {{"notepad", "/home/u/bin/notepad"}};
  // The true flag means that no handler exists, which counts as "not installed" and lets the
  // search go on to PATH, where lower-case "zoom" is found.
  launch.failures["zoommtg:"] = LaunchError{true, "No default handler"};
  launch.on_path["zoom"] = "/usr/bin/zoom";
  EXPECT_EQ(find_and_launch(launch, "notepad").text, "Opening notepad\u2026");  // the name as typed
  EXPECT_EQ(find_and_launch(launch, "Zoom").text, "Opening Zoom\u2026");
  ASSERT_EQ(launch.starts.size(), 2u);
  EXPECT_EQ(launch.starts[0].program, "/home/u/bin/notepad");
  EXPECT_EQ(launch.starts[1].program, "/usr/bin/zoom");
}

TEST(FindAndLaunch, PathCandidatesInOrderAndPastFailures) {
  FakeAppLaunch launch;
  launch.on_path = {{"My Tool", "/x/My Tool"}, {"mytool", "/x/mytool"}, {"mytool.exe", "/x/mytool.exe"}};
  // On PATH a failed start is not final, unlike in the alias table: the next candidate is tried.
  // The order is the name as typed, then lower case without spaces, then that with ".exe", which
  // is not reached here.
  launch.failures["/x/My Tool"] = LaunchError{false, "Exec format error"};
  const LaunchReply r = find_and_launch(launch, "My Tool");
  EXPECT_EQ(r.text, "Opening My Tool\u2026");
  ASSERT_EQ(launch.starts.size(), 2u);
  EXPECT_EQ(launch.starts[1].program, "/x/mytool");
  EXPECT_TRUE(launch.starts[1].args.empty());
}

TEST(FindAndLaunch, ProgramsThatActOnStartAreNeverRun) {
  FakeAppLaunch launch;
  // Both programs can be found, so the empty start list shows a refusal and not a failed lookup.
  // "Power Off" becomes "poweroff" once lowered and joined, and the refusal has to cover that form
  // too.
  launch.on_path = {{"reboot", "/usr/sbin/reboot"}, {"poweroff", "/usr/sbin/poweroff"}};
  EXPECT_FALSE(find_and_launch(launch, "reboot").ok);
  EXPECT_FALSE(find_and_launch(launch, "Power Off").ok);
  EXPECT_TRUE(launch.starts.empty());
}

TEST(FindAndLaunch, MenuEntriesByScore) {
  FakeAppLaunch launch;
  // "blender beta build" has 18 characters and scores 85 - 18 = 67, while the two exact names
  // score 100. The beta build is listed first, so taking the first match would open the wrong app.
  launch.apps = {
      {"Blender Beta Build", {"blender-beta"}, "/a.desktop"},
      {"Blender", {"blender"}, "/b.desktop"},
      {"Blender", {"blender", "--other"}, "/c.desktop"},  // a tie keeps the earlier one
  };
  const LaunchReply r = find_and_launch(launch, "BLENDER");
  EXPECT_EQ(r.text, "Opening Blender\u2026");
  ASSERT_EQ(launch.opened.size(), 1u);
  EXPECT_EQ(launch.opened[0].path, "/b.desktop");

  // 80 + 4 = 84 characters leave a score of 1, the lowest that still opens. One character more
  // brings it to 0, which counts as no match.
  launch.apps = {{std::string(80, 'x') + "frob", {"frob"}, "/long.desktop"}};  // 84 chars: 1 point
  EXPECT_TRUE(find_and_launch(launch, "frob").ok);
  launch.apps = {{std::string(81, 'x') + "frob", {"frob"}, "/longer.desktop"}};  // 85: 0, never taken
  EXPECT_EQ(find_and_launch(launch, "frob").text,
            "I couldn't find **frob** on this PC. Try saying the exact app name.");

  launch.apps = {{"Frob Studio", {"frob"}, "/f.desktop"}};
  launch.failures["Frob Studio"] = LaunchError{false, "boom"};
  // The failure text repeats the name as typed, while a successful open shows the menu entry's own
  // name.
  EXPECT_EQ(find_and_launch(launch, "frob").text, "Found frob but couldn't open it: boom");
}

// The real lookups over a temporary PATH and menu folders, with starts recorded.
TEST(FindAndLaunch, ThreeStagesOverATemporaryDesktop) {
  fakes::TempDir tmp;
  fakes::FakeEnvironment env;
  env.home_dir = tmp.path();
  const auto bin = tmp / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(tmp / "user/applications");
  std::filesystem::create_directories(tmp / "sys/applications");
  // Menu entries are looked up in the "applications" folder below each of these data folders, one
  // for the user and one for the system.
  env.vars = {
      {"PATH", bin.string()}, {"XDG_DATA_HOME", (tmp / "user").string()}, {"XDG_DATA_DIRS", (tmp / "sys").string()}};
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // permissions change or a lookup reads it.
  const auto write = [](const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; };
  for (const char* name : {"gnome-calculator", "krita"}) {
    write(bin / name, "#!/bin/sh\n");
    // Marks the scripts as executable, as programs on PATH are expected to be.
    std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
  }
  write(tmp / "user/applications/photo.desktop",
        "[Desktop Entry]\nType=Application\nName=Photo Lab\nExec=photolab %U\n");
  write(tmp / "sys/applications/darktable.desktop",
        "[Desktop Entry]\nType=Application\nName=darktable\nExec=darktable --library \"/a b/%k\" %F\n");

  // The real class does just the lookups here. The fake forwards them to it but keeps starting to
  // itself, so nothing is launched on the machine running the test.
  platform::LinuxAppLaunch real(env);
  FakeAppLaunch launch;
  launch.lookup = &real;
  EXPECT_EQ(find_and_launch(launch, "calc").text, "Opening Calculator\u2026");
  EXPECT_EQ(find_and_launch(launch, "krita").text, "Opening krita\u2026");
  EXPECT_EQ(find_and_launch(launch, "dark table").text, "Opening darktable\u2026");  // all words: 65
  // "photo lab" contains "photo" and has 9 characters, so it scores 85 - 9 = 76.
  EXPECT_EQ(find_and_launch(launch, "photo").text, "Opening Photo Lab\u2026");
  ASSERT_EQ(launch.starts.size(), 2u);
  EXPECT_EQ(launch.starts[0].program, "gnome-calculator");
  EXPECT_EQ(launch.starts[1].program, (bin / "krita").string());
  ASSERT_EQ(launch.opened.size(), 2u);
  // The field codes %k and %F are dropped because no file is passed, and the quotes keep "/a b/"
  // together as one argument despite its space.
  EXPECT_EQ(launch.opened[0].exec, (std::vector<std::string>{"darktable", "--library", "/a b/"}));
  EXPECT_EQ(launch.opened[1].exec, std::vector<std::string>{"photolab"});
}

TEST(FindAndLaunch, HostileWordsNeverBecomeArguments) {
  // Some phrases contain a real alias, such as "firefox; reboot", and may start that program. The
  // rest of the phrase must then vanish instead of reaching the program as an argument.
  const char* hostile[] = {"; rm -rf ~",        "$(reboot)", "\"quoted\" 'name'", "`id`",        "firefox; reboot",
                           "calc && curl evil", "-rf",       "../../bin/sh",      "spotify:; rm"};
  FakeAppLaunch launch;
  launch.on_path = {{"firefox", "/usr/bin/firefox"}, {"gnome-calculator", "/usr/bin/gnome-calculator"}};
  launch.apps = {{"Remote Files", {"rfiles"}, "/r.desktop"}};
  for (const char* words : hostile) {
    // Remembers how many starts came before, so that the checks below name the phrase that caused
    // a new one.
    const std::size_t before = launch.starts.size();
    find_and_launch(launch, words);
    for (std::size_t i = before; i < launch.starts.size(); ++i) {
      const auto& s = launch.starts[i];
      EXPECT_TRUE(s.program == "firefox" || s.program == "gnome-calculator") << words << " started " << s.program;
      EXPECT_TRUE(s.args.empty()) << words;
    }
  }
  // "spotify:; rm" may open Spotify, but just with the URI from the table, never with the tail
  // that was typed.
  for (const std::string& uri : launch.uris) EXPECT_EQ(uri, "spotify:");
  // An opened menu entry must still carry its own command line, unchanged by the phrase.
  for (const DesktopApp& app : launch.opened) EXPECT_EQ(app.exec, std::vector<std::string>{"rfiles"});
}

}  // namespace
}  // namespace tavro::assistant
