// The journal reader on real journal files made from export text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "diagnostics/events.h"
#include "fakes/fake_platform.h"
#include "journal_fixture.h"
#include "journal_rig.h"
#include "platform/linux/journal_reader.h"

namespace tavro::diagnostics {
namespace {

namespace fs = std::filesystem;
using tests::make_journal;
using tests::read_fixture;

using tests::JournalRig;

TEST(JournalReader, EachPriorityMapsToItsLevelAndOnlyWarningsOrWorseAreRead) {
  JournalRig rig;
  rig.add("levels", read_fixture("levels.export"));
  const EventLog& log = rig.log;
  const Json events = log.get_events(24, 3);
  ASSERT_EQ(events.size(), 6u) << events.dump(1);
  // Newest first.
  const std::vector<std::tuple<std::string, int, std::string, std::string>> want{
      {"gnome-shell", 2, "err", "Application"}, {"pipewire", 3, "warning", "Application"},
      {"NetworkManager", 2, "err", "System"},   {"Xorg", 1, "crit", "System"},
      {"smartd", 1, "alert", "System"},         {"kernel", 1, "emerg", "System"}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& [source_name, level, name, log_name] = want[i];
    EXPECT_EQ(events[i]["source"], source_name) << i;
    EXPECT_EQ(events[i]["level"], level) << i;
    EXPECT_EQ(events[i]["level_name"], name) << i;
    EXPECT_EQ(events[i]["log"], log_name) << i;
  }
  EXPECT_EQ(events[0]["timestamp"], "2026-03-14 09:18:13");  // 520 s before the fake clock's now
  EXPECT_EQ(events[0]["message"],
            "JS ERROR: TypeError: this._box is null   _updateMenu@resource:///org/gnome/shell/ui/panel.js:33");
  EXPECT_EQ(events[2]["event_id"], "c772d24e9a884cbeb9ea12625c306c01");
  EXPECT_EQ(events[1]["event_id"], "4");  // no message id: the priority
  EXPECT_EQ(events[1]["level_label_ja"], "警告");

  // A narrower level asks the journal for fewer priorities; an older window reaches the apt line.
  EXPECT_EQ(log.get_events(24, 2).size(), 5u);
  EXPECT_EQ(log.get_events(24, 1).size(), 3u);
  EXPECT_EQ(log.get_events(24, 0).size(), 0u);
  EXPECT_EQ(log.get_events(72, 3).size(), 7u);
  EXPECT_EQ(log.get_events(24, 3, 2).size(), 2u);
}

TEST(JournalReader, CrashesAreCoreDumpsKernelFaultsKillsAndUncleanBoots) {
  JournalRig rig;
  rig.add("crashes", read_fixture("crashes.export"));
  const EventLog& log = rig.log;
  const Json crashes = log.get_crash_events(168);
  ASSERT_EQ(crashes.size(), 5u) << crashes.dump(1);
  const std::vector<std::pair<std::string, std::string>> want{{"kernel_fault", "kernel"},
                                                              {"unclean_shutdown", "shutdown"},
                                                              {"oom_kill", "kernel"},
                                                              {"kernel_fault", "kernel"},
                                                              {"core_dump", "systemd-coredump"}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(crashes[i]["kind"], want[i].first) << i;
    EXPECT_EQ(crashes[i]["source"], want[i].second) << i;
  }
  EXPECT_EQ(crashes[0]["level"], 1);
  EXPECT_EQ(crashes[0]["message"], "Kernel panic - not syncing: Fatal exception in interrupt");
  // The unclean boot is reported when the next boot starts, naming when the lost one logged last.
  EXPECT_EQ(crashes[1]["timestamp"], "2026-03-14 08:26:53");
  EXPECT_EQ(crashes[1]["level"], 1);
  EXPECT_EQ(crashes[1]["message"],
            "The boot before this one ended without an orderly shutdown; its last entry was logged at 2026-03-14 08:20:13.");
  EXPECT_EQ(crashes[4]["explanation_en"],
            "An app crashed and the system saved a crash dump. If it keeps happening, update or reinstall that app.");
  EXPECT_EQ(crashes[2]["level_label_en"], "Error");
  // The window cuts: within the last 5000 s only the panic and the unclean boot remain.
  EXPECT_EQ(log.get_crash_events(1).size(), 2u);
}

TEST(JournalReader, HugeMessagesInvalidBytesAndEmptyJournalsAreReadSafely) {
  JournalRig rig;
  const std::string huge(100 * 1024, 'x');
  rig.add("odd", "__REALTIME_TIMESTAMP=@-60\nPRIORITY=3\nSYSLOG_IDENTIFIER=bulky\nMESSAGE=" + huge +
                     "\n\n__REALTIME_TIMESTAMP=@-30\nPRIORITY=3\nSYSLOG_IDENTIFIER=bad\\xffname\n"
                     "MESSAGE~=caf\\xc3 au lait \\xff\\xfe end\n\n");
  const EventLog& log = rig.log;
  const Json events = log.get_events(1, 3);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["message"], "caf\uFFFD au lait \uFFFD\uFFFD end");
  EXPECT_EQ(events[1]["message"], std::string(300, 'x'));
  EXPECT_EQ(to_json_text(events).find('\xff'), std::string::npos);

  // A core dump's message is many lines of stack trace: one line of at most 400 characters.
  JournalRig dumps;
  std::string trace = "Process 4242 (gedit) of user 1000 dumped core.\\n\\nStack trace of thread 4242:";
  for (int i = 0; i < 40; ++i) trace += "\\n#" + std::to_string(i) + "  0x00007f0000001000 g_main_loop_run (libglib-2.0.so.0 + 0x5a3b7)";
  dumps.add("dump", "__REALTIME_TIMESTAMP=@-60\nPRIORITY=2\nSYSLOG_IDENTIFIER=systemd-coredump\n"
                    "MESSAGE_ID=fc2e22bc6ee647b6b90729ab34a250b1\nMESSAGE~=" + trace + "\n\n");
  const Json crashes = dumps.log.get_crash_events(1);
  ASSERT_EQ(crashes.size(), 1u) << crashes.dump(1);
  const std::string message = crashes[0]["message"];
  EXPECT_EQ(message.size(), 400u);
  EXPECT_TRUE(message.starts_with("Process 4242 (gedit) of user 1000 dumped core.  Stack trace of thread 4242: #0  0x00007f")) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);

  // An empty journal file, and a folder with no journal at all.
  fakes::TempDir empty;
  const auto file = tests::make_journal(empty.path() / "files", "empty", "", rig.now_us());
  for (const platform::JournalLocation& where : {platform::JournalLocation{{file}, {}}, platform::JournalLocation{{}, empty.path() / "none"}}) {
    const platform::LinuxEventSource none(where);
    EventLog nothing(none, rig.clock);
    EXPECT_TRUE(nothing.get_events().empty());
    EXPECT_TRUE(nothing.get_crash_events().empty());
    EXPECT_EQ(EventLog::summarize_events(nothing.get_events()).dump(),
              R"({"total":0,"critical":0,"errors":0,"warnings":0,"by_source":[]})");
  }
}

TEST(JournalReader, AFileCutInTheMiddleIsLeftOutAndTheOthersAreStillRead) {
  JournalRig rig;
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "__REALTIME_TIMESTAMP=@-" + std::to_string(4000 - i) + "\nPRIORITY=3\nSYSLOG_IDENTIFIER=svc" +
            std::to_string(i % 7) + "\nMESSAGE=entry " + std::to_string(i) + " " + std::string(200, 'y') + "\n\n";
  const fs::path file = rig.add("cut", text);
  rig.add("levels", read_fixture("levels.export"));
  fs::resize_file(file, fs::file_size(file) / 2);

  // Alone, the damaged file gives the empty answer and the reader says why.
  const platform::LinuxEventSource alone({{file}, {}});
  EventLog cut(alone, rig.clock);
  EXPECT_TRUE(cut.get_events(24, 3).empty());
  EXPECT_TRUE(cut.get_crash_events().empty());
  EXPECT_EQ(alone.status().access, platform::LogAccess::kUnreadable);
  EXPECT_NE(cut.hint(), std::nullopt);

  // In a folder with a sound file, and with a file that is no journal at all, the sound one is read.
  std::ofstream(rig.dir.path() / "journal" / "junk.journal") << "not a journal";
  const Json events = rig.log.get_events(24, 3);
  EXPECT_EQ(events.size(), 6u);
  for (const Json& e : events) EXPECT_FALSE(e["source"].get<std::string>().starts_with("svc")) << e.dump();
  EXPECT_EQ(rig.source.status().access, platform::LogAccess::kReadable);
  EXPECT_EQ(rig.log.hint(), std::nullopt);
}

}  // namespace
}  // namespace tavro::diagnostics
