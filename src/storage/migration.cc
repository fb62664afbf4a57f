// Import of the scan history that earlier versions kept in a text file.
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/text.h"
#include "storage/database.h"
#include "storage/legacy_history.h"
#include "storage/queries.h"

namespace tavro::storage {

using sqlite::Connection;

namespace {

// The file's text, or nothing when it cannot be read. Bytes that are not UTF-8 become U+FFFD
// rather than making the whole file unreadable: the time stamps and counts are ASCII, so those
// lines still import, and the history is only a convenience that must never hold up start-up.
std::optional<std::string> read_legacy_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return decode_utf8_lossy(bytes);
}

}  // namespace

Result<std::int64_t> Database::migrate_from_txt(const std::filesystem::path& txt_path) {
  std::error_code ec;
  if (!std::filesystem::exists(txt_path, ec)) return 0;
  // A file that exists but cannot be read (a folder, no permission) is treated like a missing one,
  // for the same reason as above.
  if (!std::filesystem::is_regular_file(txt_path, ec)) return 0;
  const auto text = read_legacy_text(txt_path);
  if (!text) return 0;
  const std::vector<std::string> lines = legacy_lines(*text);

  return write([&](Connection& connection) -> Result<std::int64_t> {
    auto completed = query_int(connection, "SELECT COUNT(*) FROM scans WHERE status = 'completed'");
    if (!completed) return std::unexpected(completed.error());
    if (*completed > 0) return 0;

    std::int64_t added = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const LegacyScan scan = parse_legacy_line(lines[i], static_cast<int>(i));
      auto inserted = change_sql(connection,
                                 "INSERT OR IGNORE INTO scans (id, start_time, end_time, status, score, issues, "
                                 "summary) VALUES (?, ?, ?, 'completed', ?, ?, ?)",
                                 scan.id, scan.start_time, scan.start_time, scan.score, scan.issues, scan.summary);
      if (inserted) {
        added += *inserted;
        continue;
      }
      // A line that cannot be inserted is skipped, unless SQLite gave up the whole transaction.
      if (!connection.in_transaction()) return std::unexpected(inserted.error());
    }
    return added;
  });
}

}  // namespace tavro::storage
