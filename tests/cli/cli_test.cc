// The command line as a user runs it: each command on a small prepared home, its output, its
// exit status, the progress bar only on a terminal, and the scan guard across processes.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/json.h"
#include "cli_fixture.h"

namespace tavro::cli {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Wrong usage ends with status 2, a well-formed command that cannot be carried out with 1. Either
// way the reason goes to standard error and standard output stays empty.
TEST_F(CliHome, WrongUsageAndFailuresSayWhyWithTheirExitStatus) {
  write(home() / "file.txt", 10, 'f');
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
      {{"dupes"}, 2, "dupes: missing DIR"},
      {{"dupes", "a", "b"}, 2, "too many arguments"},
      {{"size", "--fast", home()}, 2, "size: unknown option \"--fast\""},
      {{"scan", "extra"}, 2, "too many arguments"},
      {{"help", "nothing"}, 2, "unknown command"},
      {{"dupes", home() / "missing"}, 1, "no such folder: "},
      {{"size", home() / "file.txt"}, 1, "not a folder: "},
      {{"dupes", "/usr"}, 1, "is a protected folder"},
      {{"report"}, 1, "no completed scan yet"},
      {{"report", "abc123"}, 1, "no scan with the id abc123"},
  };
  // The cases share one home, and the first report case needs it to hold no completed scan, so no
  // case here may complete one.
  for (const auto& c : cases) {
    const auto run = cli(c.args);
    EXPECT_EQ(run.exit_code, c.status) << c.args[0];
    EXPECT_TRUE(contains(run.err, c.says)) << c.args[0] << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.args[0];
  }
  if (geteuid() != 0) {  // root reads any folder
    fs::create_directories(home() / "locked");
    fs::permissions(home() / "locked", fs::perms::none);
    const auto run = cli({"dupes", home() / "locked"});
    // Access comes back before the checks, so the folder can be listed and removed again even when
    // one of them fails.
    fs::permissions(home() / "locked", fs::perms::owner_all);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(contains(run.err, "cannot read the folder")) << run.err;
  }
}

TEST_F(CliHome, HelpNamesEveryCommandAndEachCommandHasItsOwn) {
  const auto all = cli({"--help"});
  EXPECT_EQ(all.exit_code, 0);
  for (const char* name : {"scan", "dupes", "size", "history", "report"}) {
    // The line break and the two spaces tie the match to the start of a list line, so a name
    // mentioned inside a sentence does not count.
    EXPECT_TRUE(contains(all.out, std::string("\n  ") + name)) << name;
    for (const auto& args : {std::vector<std::string>{name, "--help"}, std::vector<std::string>{"help", name}}) {
      const auto one = cli(args);
      EXPECT_EQ(one.exit_code, 0) << name;
      EXPECT_TRUE(one.out.starts_with(std::string("Usage: tavro-cli ") + name)) << one.out;
    }
  }
}

TEST_F(CliHome, DupesPrintsGroupsAsTextAndJsonAndAllTakesSmallFiles) {
  write(downloads() / "a.bin", 60000, 'a');
  write(downloads() / "sub" / "a copy.bin", 60000, 'a');
  write(downloads() / "other.bin", 60000, 'o');
  write(downloads() / "small1.txt", 10, 's');
  write(downloads() / "deep" / "small2.txt", 10, 's');

  const auto text = cli({"dupes", downloads()});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  // One group: its paths one per line, then an empty line; no other file.
  const std::string first = (downloads() / "a.bin").string(), second = (downloads() / "sub" / "a copy.bin").string();
  // The order of the two paths within the group is left open, so both are accepted.
  EXPECT_TRUE(text.out == first + "\n" + second + "\n\n" || text.out == second + "\n" + first + "\n\n") << text.out;

  const Json doc = Json::parse(cli({"dupes", "--json", downloads()}).out);
  // The count covers the files searched, not just the duplicates: the two equal ones and
  // other.bin. One copy of the pair has to stay, so 60000 bytes can be saved, not 120000.
  EXPECT_EQ(doc["files"], 3);
  ASSERT_EQ(doc["groups"].size(), 1u);
  EXPECT_EQ(doc["groups"][0]["count"], 2);
  EXPECT_EQ(doc["groups"][0]["saveable_bytes"], 60000);

  // Options may also follow the folder. With --all the two ten-byte files join in, which makes 3 +
  // 2 = 5 files and a second group, listed after the one with the larger files.
  const Json all = Json::parse(cli({"dupes", downloads(), "--all", "--json"}).out);
  EXPECT_EQ(all["files"], 5);
  ASSERT_EQ(all["groups"].size(), 2u);
  EXPECT_EQ(all["groups"][1]["files"][0]["size"], 10);
}

TEST_F(CliHome, SizeCountsRegularFilesOnly) {
  write(home() / "docs" / "a", 1000, 'a');
  write(home() / "docs" / "deeper" / "b", 234, 'b');
  // If the link were followed, its target would count twice and the sum would be 2234 instead of
  // 1000 + 234 = 1234.
  fs::create_symlink(home() / "docs" / "a", home() / "docs" / "link");
  const auto text = cli({"size", home() / "docs"});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.out, "1234\t1 KB\t" + (home() / "docs").string() + "\n");
  const Json doc = Json::parse(cli({"size", "--json", home() / "docs"}).out);
  EXPECT_EQ(doc["bytes"], 1234);
}

TEST_F(CliHome, AScanIsKeptInTheHistoryWithItsReportAndNoBarOffATerminal) {
  // The names differ but the content is the same, which makes the one duplicate group expected
  // below.
  write(downloads() / "x.bin", 60000, 'x');
  write(downloads() / "y.bin", 60000, 'x');
  const auto json_run = cli({"scan", "--json"});
  ASSERT_EQ(json_run.exit_code, 0) << json_run.err;
  EXPECT_FALSE(contains(json_run.err, "\r")) << "a bar was drawn off a terminal";
  const Json payload = Json::parse(json_run.out);  // nothing but the payload on standard output
  EXPECT_EQ(payload["dupeGroups"], 1);
  const std::string report = payload["reportPath"].get<std::string>();
  EXPECT_TRUE(fs::is_regular_file(report));
  EXPECT_TRUE(fs::path(report).parent_path() == data() / "reports");

  const auto text_run = cli({"scan", "--quick"});
  ASSERT_EQ(text_run.exit_code, 0) << text_run.err;
  EXPECT_EQ(text_run.err, "");
  EXPECT_TRUE(text_run.out.starts_with("Score: ")) << text_run.out;
  EXPECT_TRUE(contains(text_run.out, "/100 (")) << text_run.out;
  EXPECT_TRUE(contains(text_run.out, "\nSummary: Free=")) << text_run.out;
  EXPECT_TRUE(contains(text_run.out, "\nReport: " + (data() / "reports").string())) << text_run.out;

  const Json rows = Json::parse(cli({"history", "--json"}).out);
  // The newest scan comes first, so the --json run, which was started first, is in row 1.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]["id"], payload["scanId"]);
  EXPECT_EQ(rows[1]["status"], "completed");
  const auto table = cli({"history"});
  EXPECT_TRUE(table.out.starts_with("ID ")) << table.out;
  EXPECT_TRUE(contains(table.out, payload["scanId"].get<std::string>() + " "));

  EXPECT_EQ(cli({"report", payload["scanId"]}).out, report + "\n");
  // Without an id: the latest completed scan's.
  EXPECT_EQ(cli({"report"}).out, rows[0]["report_path"].get<std::string>() + "\n");
}

TEST_F(CliHome, AScanOnATerminalDrawsItsProgressBar) {
  // The hold has to be set up before the fork, because the child takes over the environment as it
  // is at that moment.
  const fs::path hold = hold_scans();
  int terminal = -1;
  // The child gets a new pseudo-terminal as its standard input, output and error, so the command
  // finds itself on a terminal; the parent reads all of it through the one descriptor.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(TAVRO_CLI, TAVRO_CLI, "scan", nullptr);
    // Reached only if execl fails. _exit keeps the copied test process from running its exit
    // handlers, and status 127 fails the check below.
    _exit(127);
  }
  // The scan waits at its first duplicate step until the bar has been seen.
  std::string seen;
  char buf[4096];
  bool released = false;
  for (;;) {
    // On Linux this read fails with EIO once the child's side is closed, so a negative result is a
    // normal end here, just like zero.
    const ssize_t n = read(terminal, buf, sizeof buf);
    if (n <= 0) break;  // the child ended: the terminal closes
    seen.append(buf, static_cast<std::size_t>(n));
    // The search goes over everything read so far, because one read may end in the middle of the
    // label.
    if (!released && contains(seen, "%  [5/5] Duplicate scan")) {
      fs::remove(hold);
      released = true;
    }
  }
  int status = 0;
  // Waiting comes after the output has been drained: a child blocked on a full terminal buffer
  // could not exit.
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_TRUE(released) << seen;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  // The carriage return goes back to the start of the line, ESC [K clears it, and the next bracket
  // opens the new bar.
  EXPECT_TRUE(contains(seen, "\r\033[K[")) << seen;  // drawn in place

  EXPECT_TRUE(contains(seen, "Score: ")) << seen;
}

}  // namespace
}  // namespace tavro::cli
