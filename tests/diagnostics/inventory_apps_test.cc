// Flatpak applications, snaps and screen modes in the captured machines, and their readers.
#include <gtest/gtest.h>

#include "diagnostics/fake_inventory.h"
#include "diagnostics/fixture_machine.h"
#include "diagnostics/inventory.h"
#include "platform/linux/hardware_facts_linux.h"
#include "platform/linux/inventory_parse.h"

namespace tavro::diagnostics::testing {
namespace {

using namespace std::chrono;

// Gives "source:name" and keeps the order, so one comparison checks the selection, the kind and
// the sorting.
std::vector<std::string> names_of(const std::vector<platform::InstalledPackage>& items) {
  std::vector<std::string> names;
  for (const auto& p : items) names.push_back(p.source + ":" + p.name);
  return names;
}

// Flatpak keeps applications for the whole machine under /var/lib and those of one user under the
// home folder; both must be merged with the dpkg installs into one list. The install date comes
// from the deployment's change time, which is why the test needs a copy with pinned times.
TEST(InventoryApps, FlatpaksOfTheMachineAndOfTheUserAmongTheInstalls) {
  fakes::TempDir copy;
  FixtureMachine m("laptop", copy);
  const fs::path system_app = m.dir / "root/var/lib/flatpak/app/org.gnome.TextEditor/current/active";
  const fs::path user_app = m.dir / "home/.local/share/flatpak/app/com.example.Pomodoro/current/active";
  // The two dates lie on either side of the dpkg install of "code", so a list that was merely
  // joined kind by kind would fail the order check.
  FixtureMachine::set_change_time(system_app, sys_days{year{2026} / 3 / 1} + hours(10));
  FixtureMachine::set_change_time(user_app, sys_days{year{2026} / 3 / 14} + hours(8));

  auto items = m.inventory.installed_since(sys_days{year{2026} / 2 / 1});
  ASSERT_TRUE(items) << items.error().message;
  // Newest first across the kinds; the runtime's folder holds no application.
  EXPECT_EQ(names_of(*items), (std::vector<std::string>{"flatpak:com.example.Pomodoro", "dpkg:code", "flatpak:Text Editor"}));
  // The user's application is listed by its ID, the system one by its display name.
  const auto& user = (*items)[0];
  EXPECT_EQ(user.date, "20260314");
  EXPECT_EQ(user.version, "0.9.1");
  EXPECT_EQ(user.publisher, "Ana & friends");
  const auto& system = (*items)[2];
  EXPECT_EQ(system.date, "20260301");
  EXPECT_EQ(system.version, "45.3") << "the newest release";
  EXPECT_EQ(system.publisher, "The GNOME Project");

  // The cut-off applies to the deployments too.
  items = m.inventory.installed_since(sys_days{year{2026} / 3 / 2});
  ASSERT_TRUE(items);
  // The new cut-off, 2 March, drops the editor deployed on 1 March and keeps the rest.
  EXPECT_EQ(names_of(*items), (std::vector<std::string>{"flatpak:com.example.Pomodoro", "dpkg:code"}));

  // No dpkg at all (another distribution): the applications are still listed.
  fs::remove(m.dir / "root/var/lib/dpkg/status");
  items = m.inventory.installed_since(sys_days{year{2026} / 2 / 1});
  ASSERT_TRUE(items) << items.error().message;
  // The two flatpaks remain. A missing dpkg status file removes that kind from the list but does
  // not fail the query.
  EXPECT_EQ(items->size(), 2u);
}

// A snap is found from its files and dated by the change time of the .snap file, while its
// publisher needs the snap tool. The test therefore runs once with the tool and once without.
TEST(InventoryApps, SnapsWithTheirPublisherWhenSnapAnswers) {
  fakes::TempDir copy;
  FixtureMachine m("desktop", copy);
  const fs::path snaps = m.dir / "root/var/lib/snapd/snaps";
  // Both files set below are a day newer, so either would come first in the list if it were
  // wrongly counted.
  FixtureMachine::set_change_time(snaps / "firefox_3728.snap", sys_days{year{2026} / 3 / 12} + hours(18));
  FixtureMachine::set_change_time(snaps / "firefox_3602.snap", sys_days{year{2026} / 3 / 13});  // not the current one
  FixtureMachine::set_change_time(snaps / "core22_1122.snap", sys_days{year{2026} / 3 / 13});   // a base, no application

  auto items = m.inventory.installed_since(sys_days{year{2026} / 2 / 1});
  ASSERT_TRUE(items) << items.error().message;
  EXPECT_EQ(names_of(*items), (std::vector<std::string>{"snap:firefox", "dpkg:smartmontools", "dpkg:firefox-esr", "dpkg:htop"}));
  const auto& snap = (*items)[0];
  EXPECT_EQ(snap.version, "122.0-2");
  EXPECT_EQ(snap.publisher, "mozilla");
  EXPECT_EQ(snap.size_kb, 4);
  EXPECT_EQ(snap.date, "20260312");
  // The snap tool is asked last, and with a time limit, so a daemon that does not respond cannot
  // hold up the list.
  EXPECT_EQ(m.runner.calls.back().args[0], "snap");
  EXPECT_TRUE(m.runner.calls.back().options.timeout.has_value());

  // Without the snap tool the snap is still listed, only without its publisher.
  m.runner.respond = [](const std::vector<std::string>&) {
    return platform::RunResult(std::unexpected(platform::RunError{platform::RunFailure::kNotStarted, "gone", {}}));
  };
  items = m.inventory.installed_since(sys_days{year{2026} / 2 / 1});
  ASSERT_TRUE(items);
  // Must stop the test here, since the next lines index the first entry.
  ASSERT_FALSE(items->empty());
  EXPECT_EQ((*items)[0].name, "firefox");
  EXPECT_EQ((*items)[0].publisher, "");

  // The answer to the page marks where each entry came from.
  FakeInventory source;
  // Feeds the list just read through the fake, which applies no cut-off, so the answer shows how
  // the queries label real entries.
  source.packages = *items;
  fakes::FakeClock clock;
  const Json out = InventoryQueries(source, nullptr, clock).get_installed_software(Json(90));
  EXPECT_EQ(out["items"][0]["source"], "snap");
  EXPECT_EQ(out["items"][1]["source"], "dpkg");
}

// The resolution joins two readers: the inventory supplies connected outputs with their PCI IDs,
// the hardware facts supply the adapters, and InventoryQueries matches them by vendor and device
// ID. Both readers must therefore look at the same root.
TEST(InventoryApps, ScreenResolutionOfTheAdapterWithAConnectedOutput) {
  FixtureMachine laptop("laptop");
  platform::LinuxHardwareFacts adapters(fixture_dir("laptop") / "root");
  InventoryQueries q(laptop.inventory, &adapters, laptop.clock);
  const Json hw = q.get_hardware_info();
  // A failed query is reported through an "error" key, so its absence is checked before the fields
  // are used.
  ASSERT_FALSE(hw.contains("error")) << hw.dump();
  ASSERT_EQ(hw["gpus"].size(), 1u);
  // The separator is the multiplication sign, not the letter x.
  EXPECT_EQ(hw["gpus"][0]["res"], "1920\u00D71200");

  // A desktop card whose adapter the list names differently still finds its output by its IDs;
  // a card with nothing connected keeps "—".
  FixtureMachine desktop("desktop");
  platform::LinuxHardwareFacts desktop_adapters(fixture_dir("desktop") / "root");
  EXPECT_EQ(InventoryQueries(desktop.inventory, &desktop_adapters, desktop.clock).get_hardware_info()["gpus"][0]["res"],
            "2560\u00D71440");
  FixtureMachine broken("broken");
  platform::LinuxHardwareFacts broken_adapters(fixture_dir("broken") / "root");
  auto broken_hw = broken.inventory.read_hardware();
  // A malformed tree still yields a result; it just has no displays.
  ASSERT_TRUE(broken_hw);
  EXPECT_TRUE(broken_hw->displays.empty());

  // Two identical adapters take the cards' outputs in order; one without an output shows "—".
  struct TwoCards final : platform::HardwareFactsSource {
    platform::HardwareFacts read_hardware_facts() const override {
      platform::HardwareFacts f;
      // All three share one vendor and device ID, so the IDs cannot tell them apart and the order
      // of the list has to decide.
      f.adapters = {{"A", "", "", 0x10de, 0x2503, std::nullopt, false}, {"B", "", "", 0x10de, 0x2503, std::nullopt, false},
                    {"C", "", "", 0x10de, 0x2503, std::nullopt, false}};
      return f;
    }
  } two;
  FakeInventory source;
  platform::HardwareInventory inv;
  // Two outputs for three adapters, the second with a height of 0, meaning unknown.
  inv.displays = {{0x10de, 0x2503, 3840, 2160}, {0x10de, 0x2503, 1280, 0}};
  source.hardware = inv;
  const Json gpus = InventoryQueries(source, &two, desktop.clock).get_hardware_info()["gpus"];
  EXPECT_EQ(gpus[0]["res"], "3840\u00D72160");
  // An output that has been given to one adapter is not given to the next: A took 3840 by 2160, B
  // gets the second one with "?" for its height, and nothing is left for C.
  EXPECT_EQ(gpus[1]["res"], "1280\u00D7?");
  EXPECT_EQ(gpus[2]["res"], "—");
}

// Only the first line counts, since the preferred mode is listed first. A leading empty line
// therefore gives no mode, even with a good one after it. The interlace mark "i" is dropped, and a
// missing, non-numeric or zero side refuses the whole mode.
TEST(InventoryParse, PreferredModes) {
  const std::pair<const char*, std::optional<std::pair<int, int>>> cases[] = {
      {"1920x1080\n1280x720\n", std::pair{1920, 1080}},
      {"1920x1080i\n", std::pair{1920, 1080}},
      {"", std::nullopt},
      {"\n1920x1080\n", std::nullopt},
      {"x1080", std::nullopt},
      {"1920x", std::nullopt},
      {"wide x tall", std::nullopt},
      {"0x0", std::nullopt},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(platform::inventory::preferred_mode(cases[i].first), cases[i].second) << i;
}

TEST(InventoryParse, FlatpakAndSnapRecords) {
  using namespace platform::inventory;
  // The lengths are given because a string built from a plain literal would stop at the first NUL;
  // "flathub", "abc" and their two NULs make 12. The origin is the text before the first NUL, and
  // is refused when it is empty, contains blanks or has no NUL after it.
  EXPECT_EQ(flatpak_deploy_origin(std::string("flathub\0abc\0", 12)), "flathub");
  EXPECT_EQ(flatpak_deploy_origin(std::string("\0flathub\0", 9)), "");
  EXPECT_EQ(flatpak_deploy_origin(std::string("not a name\0", 11)), "");
  EXPECT_EQ(flatpak_deploy_origin("no end"), "");
  // The key is looked up in the named group, so the earlier name=x under [Context] is passed over,
  // and blanks around the equals sign are dropped.
  EXPECT_EQ(keyfile_value("[Context]\nname=x\n[Application]\nname = org.a.B\n", "Application", "name"), "org.a.B");
  // A key must match as a whole: "namex" is not "name".
  EXPECT_EQ(keyfile_value("[Application]\nnamex=1\n", "Application", "name"), "");
  // The first release wins, wherever the version stands among the attributes. The enclosing
  // "releases" tag must not be taken for a release.
  EXPECT_EQ(metainfo_release_version("<releases>\n<release date='1' version=\"2.0\"/><release version=\"1.0\"/>"), "2.0");
  EXPECT_EQ(metainfo_release_version("<releases/>"), "");
  // Indented keys belong to blocks below the top level.
  EXPECT_EQ(snap_yaml_value("description: |\n  version: 9\nversion: '1.2'\n", "version"), "1.2");
  // The marks after a publisher's name, a tick or asterisks, are stripped. A "-" means there is
  // none, so "mine" gets no entry at all.
  const auto publishers = publishers_from_snap_list(
      "Name  Version  Rev  Tracking  Publisher  Notes\n"
      "core  16       1    latest    canonical\u2713  core\n"
      "tool  1.0      2    -         someone**  -\n"
      "mine  0.1      x1   -         -          try\n");
  EXPECT_EQ(publishers, (std::map<std::string, std::string>{{"core", "canonical"}, {"tool", "someone"}}));
}

}  // namespace
}  // namespace tavro::diagnostics::testing
