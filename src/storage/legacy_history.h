#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::storage {

// One line of the scan-history text file that earlier versions appended to, e.g.
// "2024-05-01 10:00:00 | Free=12.3 GB | Temp=1.2 GB | Dupes=0 B | Startup=4 | Issues=2".
struct LegacyScan {
  std::string id;          // "migrated-{NNNN}", the line number with leading zeros
  std::string start_time;  // also the end time
  std::string summary;
  std::int64_t issues = 0;
  std::optional<std::int64_t> score;
};

// The file's lines after the whole text has been trimmed ("\n", "\r\n" and "\r" all end a line).
std::vector<std::string> legacy_lines(std::string_view text);

LegacyScan parse_legacy_line(std::string_view line, int line_number);

}  // namespace tavro::storage
