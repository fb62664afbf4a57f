/*
 * Switches autostart entries off and on again through StartupSwitch and checks the .desktop files,
 * the record file and the listing. A user's entry is taken out of its folder and later put back; a
 * machine-wide one is hidden by a file of the same name in the user's folder. The real
 * LinuxAutostart runs here, pointed at temp folders.
 */
#include <gtest/gtest.h>

#include "base/file_text.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "files/cleanup_startup.h"
#include "platform/linux/autostart_linux.h"

namespace tavro::files {
namespace {

namespace fs = std::filesystem;

// The members depend on one another in the order of declaration: os and the paths need tmp,
// autostart takes os.env, and sw takes autostart and the clock. Moving one of them up would use
// another before it is built.
class StartupSwitchTest : public ::testing::Test {
 protected:
  StartupSwitchTest() : os(tmp.path() / "home") {
    // Keeps the user's entries inside the temp folder, whatever the real environment says.
    os.env.vars["XDG_CONFIG_HOME"] = (tmp.path() / "home/.config").string();
  }
  fs::path user_dir() const { return tmp.path() / "home/.config/autostart"; }
  fs::path machine_dir() const { return tmp.path() / "etc-xdg/autostart"; }
  // Asks autostart itself, so a hidden entry is missing here although its file exists.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : autostart.list_entries()) out.push_back(e.name);
    return out;
  }

  fakes::TempDir tmp;
  fakes::FakePlatform os;
  platform::LinuxAutostart autostart{os.env, {tmp.path() / "etc-xdg"}};
  StartupSwitch sw{autostart, os.clock, tmp.path() / "data/logs", tmp.path() / "data/data/startup-backup"};
};

TEST_F(StartupSwitchTest, UserEntryComesBackByteForByte) {
  // Odd bytes on purpose: CRLF, a translated name, no final newline, a byte that is no UTF-8.
  const std::string bytes = "[Desktop Entry]\r\nType=Application\r\nName=Sync Tool\r\nName[ja]=同期\r\nExec=sync --bg\xff";
  fakes::write_text_file(user_dir() / "sync.desktop", bytes);
  EXPECT_EQ(names(), std::vector<std::string>{"Sync Tool"});

  EXPECT_EQ(sw.disable_startup("Sync Tool"), Json::parse(R"({"ok":true,"msg":"Disabled startup entry 'Sync Tool'."})"));
  // The file is really gone, so enabling must rebuild it from what was saved.
  EXPECT_FALSE(fs::exists(user_dir() / "sync.desktop"));
  EXPECT_TRUE(names().empty());
  const Json listed = sw.list_disabled_startup()["items"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Sync Tool");
  EXPECT_EQ(listed[0]["hive"], "user");
  EXPECT_EQ(listed[0]["disabled_at"], "2026-03-14 09:26:53");
  const auto record = read_file_text(tmp.path() / "data/logs/startup-disabled.json");
  ASSERT_TRUE(record);
  EXPECT_NE(record->find("\n  \"Sync Tool\": {"), std::string::npos);  // indented by two

  EXPECT_EQ(sw.enable_startup("Sync Tool")["msg"], "Restored startup entry 'Sync Tool'.");
  // Compares raw bytes: parsing the entry and writing it anew would lose the line ends or the
  // stray last byte.
  EXPECT_EQ(read_file_text(user_dir() / "sync.desktop"), bytes);
  EXPECT_TRUE(sw.list_disabled_startup()["items"].empty());
  // Enabling uses up the record, so a second call finds nothing to restore.
  EXPECT_EQ(sw.enable_startup("Sync Tool")["msg"], "No undo record for that entry.");
}

TEST_F(StartupSwitchTest, MachineEntryIsHiddenByAUserOverrideAndTheMachineFileStays) {
  const std::string machine = "[Desktop Entry]\nType=Application\nName=Print Applet\nExec=print-applet\n";
  fakes::write_text_file(machine_dir() / "print.desktop", machine);
  ASSERT_TRUE(sw.disable_startup("Print Applet")["ok"]);
  const auto override_text = read_file_text(user_dir() / "print.desktop");
  ASSERT_TRUE(override_text);
  // By the XDG autostart rules a file in the user's folder wins over a machine file of the same
  // name, and Hidden=true makes the entry count as absent.
  EXPECT_NE(override_text->find("Hidden=true"), std::string::npos);
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(read_file_text(machine_dir() / "print.desktop"), machine);
  EXPECT_EQ(sw.list_disabled_startup()["items"][0]["hive"], "machine");

  ASSERT_TRUE(sw.enable_startup("Print Applet")["ok"]);
  // Removing the override is the whole undo, as the machine file was never changed.
  EXPECT_FALSE(fs::exists(user_dir() / "print.desktop"));
  EXPECT_EQ(names(), std::vector<std::string>{"Print Applet"});
}

TEST_F(StartupSwitchTest, Refusals) {
  fakes::write_text_file(user_dir() / "teams.desktop", "[Desktop Entry]\nType=Application\nName=Microsoft Teams\nExec=teams\n");
  // The name with a NUL is built with an explicit length of 3, since a plain literal would end at
  // "a" and test a different name.
  const struct {
    std::string name;
    std::string msg;
  } cases[] = {
      {"", "Invalid name."},
      {"a/b", "Invalid name."},
      {"a\\b", "Invalid name."},
      {std::string("a\0b", 3), "Invalid name."},
      {"Nothing Like It", "Entry not found in the start-up entries."},
      {"Microsoft Teams", "IT-managed entry — it stays on."},
  };
  for (const auto& c : cases) {
    const Json r = sw.disable_startup(c.name);
    EXPECT_EQ(r["ok"], false) << c.name;
    EXPECT_EQ(r["msg"], c.msg) << c.name;
  }
  // A refusal must leave the entry's file where it is.
  EXPECT_TRUE(fs::exists(user_dir() / "teams.desktop"));
}

}  // namespace
}  // namespace tavro::files
