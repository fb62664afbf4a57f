// Import of the scan history that earlier versions kept in a text file.
#include <algorithm>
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
// Only the first LEGACY_MAX_BYTES are read: the history file of earlier versions never grew near
// that, and a larger file must not fill memory at every start.
std::optional<std::string> read_legacy_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(LEGACY_MAX_BYTES, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return decode_utf8_lossy(bytes);
}

}  // namespace

Result<std::int64_t> Database::migrate_from_txt(const std::filesystem::path& txt_path) {
  auto done = import_legacy_history(txt_path);
  if (!done) return std::unexpected(done.error());
  return done->added;
}

Result<Database::LegacyImport> Database::import_legacy_history(const std::filesystem::path& txt_path) {
  std::error_code ec;
  if (!std::filesystem::exists(txt_path, ec)) return LegacyImport{};
  // A file that exists but cannot be read (a folder, no permission) is treated like a missing one,
  // for the same reason as above.
  if (!std::filesystem::is_regular_file(txt_path, ec)) return LegacyImport{};
  const auto text = read_legacy_text(txt_path);
  if (!text) return LegacyImport{};
  const std::vector<std::string> lines = legacy_lines(*text);

  return write([&](Connection& connection) -> Result<LegacyImport> {
    LegacyImport result;
    auto imported = query_int(connection, "SELECT COUNT(*) FROM settings WHERE key = ?", LEGACY_IMPORTED_KEY);
    if (!imported) return std::unexpected(imported.error());
    auto completed = query_int(connection, "SELECT COUNT(*) FROM scans WHERE status = 'completed'");
    if (!completed) return std::unexpected(completed.error());
    if (*imported > 0 || *completed > 0) {
      result.already_done = true;
      return result;
    }

    // A file with no scan line at all (or with NUL bytes) is not a history file: nothing of it
    // becomes history. In a history file every line is imported, as earlier versions wrote it.
    const bool history_file = text->find('\0') == std::string::npos &&
                              std::ranges::any_of(lines, [](const std::string& l) { return looks_like_legacy_line(l); });
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!history_file || i >= LEGACY_MAX_LINES) {
        ++result.skipped;
        continue;
      }
      const LegacyScan scan = parse_legacy_line(lines[i], static_cast<int>(i));
      auto inserted = change_sql(connection,
                                 "INSERT OR IGNORE INTO scans (id, start_time, end_time, status, score, issues, "
                                 "summary) VALUES (?, ?, ?, 'completed', ?, ?, ?)",
                                 scan.id, scan.start_time, scan.start_time, scan.score, scan.issues, scan.summary);
      if (inserted) {
        result.added += *inserted;
        continue;
      }
      // A line that cannot be inserted is skipped, unless SQLite gave up the whole transaction.
      if (!connection.in_transaction()) return std::unexpected(inserted.error());
      ++result.skipped;
    }
    if (auto marked = run_sql(connection,
                              "INSERT INTO settings (key, value) VALUES (?, 'true') "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                              LEGACY_IMPORTED_KEY);
        !marked)
      return std::unexpected(marked.error());
    return result;
  });
}

}  // namespace tavro::storage
