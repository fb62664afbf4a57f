#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/guarded_close.h"
#include "files/guarded_trash.h"

namespace tavro::files {
namespace {

// The trash's size switches to gigabytes at 1000 MB, not at 1024 MB.
TEST(GuardedNames, TrashSizeTextSwitchesToGigabytesAtAThousandMegabytes) {
  constexpr std::int64_t MB = 1048576;
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.0 MB"},
      {MB / 2, "0.5 MB"},
      {999 * MB, "999.0 MB"},
      {1000 * MB, "0.98 GB"},
      {1023 * MB, "1.00 GB"},
      {1500 * MB, "1.46 GB"},
      {std::int64_t{20} * 1024 * MB, "20.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(recycle_bin_size_text(bytes), text) << bytes;
}

// A requested name stands for the close table's programs, else for itself without blanks or
// ".exe", compared in lower case.
TEST(GuardedNames, CloseTargetsOfRequestedNames) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"foo bar", {"foobar"}},
      {"  Foo Bar  ", {"foobar"}},
      {"Thing.EXE", {"thing"}},
      {"Google Chrome", {"chrome", "google-chrome"}},
      {"vs code", {"code", "codium"}},
      {"notepad", {"gedit", "gnome-text-editor", "mousepad", "kate", "xed", "pluma"}},
  };
  for (const auto& [name, targets] : cases) EXPECT_EQ(close_targets(name), targets) << name;
}

}  // namespace
}  // namespace tavro::files
