/*
 * Pins the exact wording of the context text and the way AgentCache keeps it. The text is a fixed
 * knowledge block, then one line of machine facts, then a scan summary when a scan is passed in.
 * build_cache composes the text, writes it to the file and holds a copy in memory; load_cache
 * answers from that copy, or from the file when this object has built nothing yet.
 */
#include "assistant/agent_cache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/text.h"
#include "fakes/temp_dir.h"

namespace tavro::assistant {
namespace {

MachineFacts machine() {
  MachineFacts m;
  m.host = "desk";
  m.user = "mika";
  // Longer than the 20 characters the facts line keeps, so the expected text ends in "with-".
  m.os = "6.1.0-18-amd64-with-a-long-suffix";
  // 16.7 billion bytes shows as 17GB, so RAM is counted in decimal gigabytes and rounded; binary
  // units would give 16GB.
  m.ram_bytes = 16'700'000'000;
  return m;
}

TEST(AgentContext, MachineLineFacts) {
  MachineFacts m = machine();
  EXPECT_EQ(machine_facts_text(m), "Host:desk  User:mika  OS:6.1.0-18-amd64-with-  RAM:17GB");
  m.onedrive = "OneDrive - Contoso";
  EXPECT_EQ(machine_facts_text(m), "Host:desk  User:mika  OS:6.1.0-18-amd64-with-  RAM:17GB  OneDrive:OneDrive - Contoso");
  MachineFacts bare;
  EXPECT_EQ(machine_facts_text(bare), "User:?") << "without a readable host name it begins with User:";
}

TEST(AgentContext, KnowledgeMachineAndLastScanLines) {
  const std::string text = context_text("Linux", machine(), nullptr);
  const auto lines = split(text, "\n");
  ASSERT_EQ(lines.size(), 12u) << "eleven knowledge lines and the machine line";
  EXPECT_EQ(lines[0], "[APP] Dovrakel — local Linux desktop utility. No cloud, no telemetry.");
  EXPECT_EQ(lines[3], "  navigate: \"go to storage\", \"open monitor\", \"show events\"");
  EXPECT_TRUE(lines[10].starts_with("[LIMITS] read-only;"));
  EXPECT_EQ(lines[11], "[MACHINE] Host:desk  User:mika  OS:6.1.0-18-amd64-with-  RAM:17GB");
  EXPECT_EQ(text.find("Windows"), std::string::npos);

  // 734003200 bytes is 700 times 1048576, so temp files are counted in binary megabytes, unlike
  // RAM.
  const Json scan = {{"score", 60}, {"disk", {{"free_gb", 123.4}}}, {"issues", 2}, {"total_temp", 734003200}};
  const std::string with_scan = context_text("Linux", machine(), &scan);
  // The scan line comes last with no newline after it, so the text past the last newline is the
  // whole line.
  EXPECT_EQ(with_scan.substr(with_scan.rfind('\n') + 1),
            "[LAST SCAN] score:60/100  disk_free:123.4GB  RAM_used:?%  issues:2  temp_files:700MB");
  const Json whole = {{"score", 100}, {"disk", {{"free_gb", 100.0}}}, {"issues", 0}, {"total_temp", 0}};
  EXPECT_EQ(last_scan_line(whole), "[LAST SCAN] score:100/100  disk_free:100.0GB  RAM_used:?%  issues:0  temp_files:0MB")
      << "free_gb keeps its one decimal when it is whole";
  // A disk value of the wrong type reads like a missing one. Score and free space then show "?",
  // while the issue and temp counts fall back to 0.
  const Json sparse = {{"disk", "not an object"}};
  EXPECT_EQ(last_scan_line(sparse), "[LAST SCAN] score:?/100  disk_free:?GB  RAM_used:?%  issues:0  temp_files:0MB");
}

TEST(AgentContext, CacheFileMemoryCopyAndUnwritableFolder) {
  fakes::TempDir dir;
  int reads = 0;
  AgentCache cache(dir.path() / "data" / "agent_context.txt", "Linux", [&] {
    ++reads;
    return machine();
  });
  // Nothing has made the "data" folder yet, so build_cache has to create it before writing.
  const std::string built = cache.build_cache();
  std::ifstream in(cache.file());
  std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(on_disk, built);
  EXPECT_EQ(cache.load_cache(), built);
  EXPECT_EQ(reads, 1) << "later reads come from memory";

  // A later run reads the file when nothing was built yet.
  AgentCache later(cache.file(), "Linux", [&] {
    // This reader would return empty facts and raise the count, so a rebuild would show up in both
    // checks below.
    ++reads;
    return MachineFacts{};
  });
  EXPECT_EQ(later.load_cache(), built);
  EXPECT_EQ(reads, 1);

  // A folder that cannot be made: the text still comes back and stays in memory.
  std::ofstream(dir.path() / "blocker") << "a file";
  // "blocker" is a regular file, so no folder can exist under that path and the write must fail.
  AgentCache unwritable(dir.path() / "blocker" / "agent_context.txt", "Linux", [] { return machine(); });
  const Json scan = {{"score", 80}, {"issues", 1}};
  const std::string text = unwritable.build_cache(&scan);
  EXPECT_NE(text.find("[LAST SCAN] score:80/100"), std::string::npos);
  EXPECT_EQ(unwritable.load_cache(), text);
}

}  // namespace
}  // namespace tavro::assistant
