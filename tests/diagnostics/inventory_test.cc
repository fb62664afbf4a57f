// The inventory queries' result shapes, defaults and failure answers.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "diagnostics/fake_inventory.h"
#include "diagnostics/inventory.h"
#include "fakes/fake_platform.h"

namespace tavro::diagnostics::testing {
namespace {

using namespace std::chrono;

// Feeds scripted hardware, task, package and boot data through InventoryQueries and compares the
// JSON that comes out. FakeInventory holds a value or a failure for a query and records what was
// asked of it, such as the number of hardware reads and the last cutoff; this struct supplies
// graphics adapters in the same way, and a null pointer may take its place. The fake clock fixes
// "now", so uptimes and cutoffs can be stated exactly. Tests change a source after the queries
// object is built and expect the next call to see it, so the object must refer to the source
// rather than copy it.
struct FakeAdapters final : platform::HardwareFactsSource {
  platform::HardwareFacts facts;
  platform::HardwareFacts read_hardware_facts() const override { return facts; }
};

TEST(InventoryQueries, HardwareRecordWithDefaultsAndItsCache) {
  FakeInventory source;
  platform::HardwareInventory hw;
  hw.cpu = {"  Test CPU  ", 4, 8, 3600};
  // Sizes are divided by powers of 1024: 17179869184 / 1024^3 is exactly 16, shown with one
  // decimal as "16.0".
  hw.total_memory_bytes = 17179869184;
  hw.modules = {{3200, 34}};
  // The blank model and type must come out as "Unknown Disk" and "Fixed". 512110190592 / 1024^3 is
  // about 476.9, which rounds to 477.
  hw.disks = {{"sda", "", 512110190592, ""}};
  hw.os.caption = "Debian GNU/Linux 12 (bookworm)";
  fakes::FakeClock clock;
  hw.os.boot_time = clock.now() - hours(30);
  source.hardware = hw;
  FakeAdapters adapters;
  // The first adapter lacks a memory size, the second has nothing else: 8 << 30 bytes is 8192 MB.
  // The shift is done in 64 bits because the result does not fit a 32-bit int.
  adapters.facts.adapters = {{"Intel Corporation Alder Lake-P GT2", "Intel", "i915", 0x8086, 0x46a6, std::nullopt, true},
                             {"", "", "", 0, 0, std::int64_t{8} << 30, false}};
  InventoryQueries q(source, &adapters, clock);
  const Json record = q.get_hardware_info();
  // The parentheses around the expected Json are needed: without them the preprocessor would split
  // the braced list at its commas into extra macro arguments.
  EXPECT_EQ(record["cpu"], (Json{{"name", "Test CPU"}, {"cores", 4}, {"threads", 8}, {"mhz", 3600}, {"ghz", "3.60"}}));
  EXPECT_EQ(record["ram"], (Json{{"total_gb", "16.0"}, {"slots", 1}, {"speed_mhz", 3200}, {"type", "DDR5"}}));
  ASSERT_EQ(record["gpus"].size(), 2u);
  EXPECT_EQ(record["gpus"][0]["res"], "—");
  EXPECT_EQ(record["gpus"][1], (Json{{"name", "Unknown GPU"}, {"vram_mb", 8192}, {"res", "—"}}));
  EXPECT_EQ(record["disks"][0], (Json{{"model", "Unknown Disk"}, {"size_gb", 477}, {"type", "Fixed"}}));
  EXPECT_EQ(record["os"]["uptime"], "1d 6h");
  // Equal records alone would not prove the cache, since a fresh read of the same fake could give
  // the same JSON. The read count below settles it.
  EXPECT_EQ(q.get_hardware_info(), record);
  EXPECT_EQ(source.hardware_reads, 1) << "the second call answers from the kept record";

  // A failure is not kept.
  FakeInventory failing;
  failing.hardware = fail("no /proc");
  InventoryQueries f(failing, nullptr, clock);
  EXPECT_EQ(f.get_hardware_info(), (Json{{"error", "no /proc"}}));
  f.get_hardware_info();
  EXPECT_EQ(failing.hardware_reads, 2);
  // The same object recovers once its source does. An inventory left at its defaults still gives a
  // full record, with "?" for unknown numbers, "DDR4" for the memory type and an empty uptime.
  failing.hardware = platform::HardwareInventory{};
  const Json empty = f.get_hardware_info();
  EXPECT_EQ(empty["cpu"]["ghz"], "?");
  EXPECT_EQ(empty["cpu"]["cores"], "?");
  EXPECT_EQ(empty["ram"]["type"], "DDR4");
  EXPECT_EQ(empty["ram"]["total_gb"], "?");
  EXPECT_EQ(empty["os"]["uptime"], "");
}

// The page may ask while the warm-up is still reading the hardware: it waits for that record.
TEST(InventoryQueries, ACallDuringTheFirstReadWaitsForItsRecord) {
  FakeInventory source;
  platform::HardwareInventory hw;
  hw.cpu = {"Test CPU", 4, 8, 3600};
  source.hardware = hw;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  source.while_reading = [&](int n) {
    // Only the first read signals and blocks. A second one would throw at set_value, as a promise
    // can be set once; returning early lets it show up in the read count instead.
    if (n != 1) return;
    entered.set_value();
    released.wait();
  };
  fakes::FakeClock clock;
  InventoryQueries q(source, nullptr, clock);
  // Each thread writes its own record, and the test looks at them only after both joins, so they
  // need no lock.
  Json first, second;
  std::thread reader([&] { first = q.get_hardware_info(); });
  // Once this returns, the first thread is inside the read, so the second call is certain to start
  // while that read is unfinished.
  entered.get_future().wait();
  std::thread waiter([&] { second = q.get_hardware_info(); });
  // Give the second call the chance to read too; whether it gets there first or not, it must not.
  std::this_thread::sleep_for(milliseconds(20));
  // This must come before the joins: the reader is blocked on this promise, and joining it first
  // would hang the test.
  release.set_value();
  reader.join();
  waiter.join();
  EXPECT_EQ(source.hardware_reads.load(), 1);
  EXPECT_EQ(first["cpu"]["name"], "Test CPU");
  EXPECT_EQ(second, first);
}

// Below a day the text gives hours and minutes, from a day on days and hours, so exactly 24 hours
// is "1d 0h". A boot time later than now gives an empty text instead of a negative one. A memory
// code without a label of its own, here 99, falls back to "DDR4".
TEST(InventoryQueries, UptimeAndMemoryLabels) {
  const auto boot = sys_days{year{2026} / 3 / 1};
  EXPECT_EQ(uptime_text(boot, boot + minutes(90)), "1h 30m");
  EXPECT_EQ(uptime_text(boot, boot + hours(30)), "1d 6h");
  EXPECT_EQ(uptime_text(boot, boot + hours(24)), "1d 0h");
  EXPECT_EQ(uptime_text(boot, boot - hours(1)), "");
  EXPECT_EQ(memory_type_label(24), "DDR3");
  EXPECT_EQ(memory_type_label(30), "LPDDR4");
  EXPECT_EQ(memory_type_label(99), "DDR4");
}

// A failed query keeps the fields of its answer, so a caller can read the list or the count
// without checking first: lists are empty, the pending count is -1 to tell it from a real zero,
// and the requested days are handed back.
TEST(InventoryQueries, FailureShapesOfEveryQuery) {
  FakeInventory s;
  s.tasks = fail("no systemd");
  s.packages = fail("no dpkg");
  s.updates = fail("no apt");
  s.boots = fail("no journal");
  s.drives = fail("no drives");
  fakes::FakeClock clock;
  InventoryQueries q(s, nullptr, clock);
  EXPECT_EQ(q.get_scheduled_tasks(), (Json{{"ok", false}, {"tasks", Json::array()}, {"error", "no systemd"}}));
  EXPECT_EQ(q.get_installed_software(Json(90)),
            (Json{{"ok", false}, {"items", Json::array()}, {"days", 90}, {"error", "no dpkg"}}));
  EXPECT_EQ(q.get_windows_update_status(), (Json{{"ok", false}, {"last_update", "Unknown"}, {"pending", -1}, {"error", "no apt"}}));
  EXPECT_EQ(q.get_boot_times(), (Json{{"ok", false}, {"items", Json::array()}, {"error", "no journal"}}));
  EXPECT_EQ(q.get_smart_info(), (Json{{"ok", false}, {"items", Json::array()}, {"error", "no drives"}}));
}

TEST(InventoryQueries, ListsAreCutAndDaysIsAWholeNumber) {
  FakeInventory s;
  std::vector<platform::ScheduledTask> tasks(60, platform::ScheduledTask{"t", "/p", "Ready", "x", "user"});
  s.tasks = tasks;
  std::vector<platform::InstalledPackage> packages(55, platform::InstalledPackage{"pkg", "20260301", "me", "1", 3, "dpkg"});
  // One nameless package leaves 54 of 55. The 50 items expected below show that it is dropped
  // before the cut; cutting first would leave 49.
  packages[0].name = "";
  s.packages = packages;
  s.boots = std::vector<platform::BootDuration>(12, platform::BootDuration{"2026-03-14 09:00", 12000});
  fakes::FakeClock clock;
  InventoryQueries q(s, nullptr, clock);
  EXPECT_EQ(q.get_scheduled_tasks()["tasks"].size(), 50u);
  EXPECT_EQ(q.get_boot_times()["items"].size(), 10u);
  const Json software = q.get_installed_software(Json("30"));
  EXPECT_EQ(software["ok"], true);
  // The days come back as they were sent, here still the text "30", although the cutoff is worked
  // out from the number.
  EXPECT_EQ(software["days"], "30");
  EXPECT_EQ(software["items"].size(), 50u);
  EXPECT_EQ(software["items"][0]["name"], "pkg") << "a nameless entry is left out";
  EXPECT_EQ(*s.cutoff, clock.now() - days(30));
  EXPECT_EQ(q.get_installed_software(Json("thirty"))["ok"], false);

  // Only what reads as a whole number is one; a fraction is cut toward zero.
  const struct {
    Json days;
    std::optional<int> whole;  // absent: refused
  } cases[] = {
      {Json(30.9), 30}, {Json(" 7 "), 7}, {Json("+7"), 7}, {Json(-2.5), -2}, {Json(0), 0}, {Json(true), 1},
      {Json("30abc"), std::nullopt}, {Json("30.5"), std::nullopt}, {Json("+-7"), std::nullopt},
      {Json(""), std::nullopt}, {Json(nullptr), std::nullopt}, {Json::array({30}), std::nullopt},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Clears the cutoff left by the previous case, which would otherwise look like a read made for
    // a refused value.
    s.cutoff.reset();
    const Json answer = q.get_installed_software(cases[i].days);
    EXPECT_EQ(answer["days"], cases[i].days) << i;
    if (!cases[i].whole) {
      EXPECT_EQ(answer["ok"], false) << i;
      EXPECT_EQ(answer["error"], "days must be a whole number.") << i;
      EXPECT_FALSE(s.cutoff) << i << ": nothing is read for a refused value";
      continue;
    }
    EXPECT_EQ(answer["ok"], true) << i;
    // Stops the test here if nothing was recorded, because the next line dereferences the
    // optional.
    ASSERT_TRUE(s.cutoff) << i;
    EXPECT_EQ(*s.cutoff, clock.now() - days(*cases[i].whole)) << i;
  }
  // A cut-off too far back for the calendar lists everything rather than failing.
  EXPECT_EQ(q.get_installed_software(Json("99999999999999999999"))["ok"], true);
  EXPECT_LT(*s.cutoff, clock.now() - days(365 * 250));
  // One far ahead lists nothing: it must not run past the clock's range and wrap into the past.
  for (const Json& ahead : {Json(-1e308), Json(INT64_MIN), Json("-99999999999999999999")}) {
    EXPECT_EQ(q.get_installed_software(ahead)["ok"], true) << ahead;
    // Negative days move the cutoff forward, as subtracting -2 days from now gives a time two days
    // ahead. For these extreme values it must still end up after now.
    EXPECT_GT(*s.cutoff, clock.now()) << ahead;
  }
}

}  // namespace
}  // namespace tavro::diagnostics::testing
