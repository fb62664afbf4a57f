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

// What an import keeps of a file: at most this many lines, each field cut to its row limit (a
// giant line cannot make a giant row); and a file none of whose lines begins with a date as the
// earlier versions wrote it ("YYYY-MM-DD ...") is no history file, so a file of other bytes
// imports nothing.
inline constexpr std::size_t LEGACY_MAX_BYTES = 8u << 20;
inline constexpr std::size_t LEGACY_MAX_LINES = 10000;
inline constexpr std::size_t LEGACY_MAX_TIME = 32;
inline constexpr std::size_t LEGACY_MAX_SUMMARY = 1000;
bool looks_like_legacy_line(std::string_view line);

// The file's lines after the whole text has been trimmed ("\n", "\r\n" and "\r" all end a line).
std::vector<std::string> legacy_lines(std::string_view text);

LegacyScan parse_legacy_line(std::string_view line, int line_number);

}  // namespace tavro::storage
