#include "storage/recovery.h"

#include <system_error>

#include "base/local_time.h"
#include "storage/queries.h"

namespace tavro::storage {

namespace fs = std::filesystem;

namespace {

// The settings rows that can still be read; none when the file is beyond that.
std::vector<std::pair<std::string, std::string>> readable_settings(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> out;
  auto connection = sqlite::Connection::open_read_only(path);
  if (!connection) return out;
  auto rows = query_rows(*connection, "SELECT key, value FROM settings");
  if (!rows) return out;
  for (const auto& row : *rows)
    if (row["key"].is_string() && row["value"].is_string())
      out.emplace_back(row["key"].get<std::string>(), row["value"].get<std::string>());
  return out;
}

Result<fs::path> move_aside(const fs::path& path, const std::string& stamp) {
  fs::path target = path;
  target += ".damaged-" + stamp;
  for (int n = 2; fs::exists(target); ++n) {
    target = path;
    target += ".damaged-" + stamp + "-" + std::to_string(n);
  }
  std::error_code ec;
  fs::rename(path, target, ec);
  if (ec) return fail("cannot move " + path.string() + " aside: " + ec.message());
  for (const char* side : {"-wal", "-shm"}) {
    fs::path from = path;
    from += side;
    fs::path to = target;
    to += side;
    if (fs::exists(from, ec)) fs::rename(from, to, ec);
  }
  return target;
}

}  // namespace

bool is_damaged_database_error(const std::string& message) {
  return message.find("file is not a database") != std::string::npos ||
         message.find("malformed") != std::string::npos;
}

Result<OpenedDatabase> open_or_recover(const fs::path& path, platform::Clock& clock, platform::Random& random) {
  auto opened = Database::open(path, clock, random);
  if (opened) return OpenedDatabase{std::move(*opened), std::nullopt};
  if (!is_damaged_database_error(opened.error().message)) return std::unexpected(opened.error());

  DatabaseRecovery recovery;
  recovery.reason = opened.error().message;
  const auto settings = readable_settings(path);
  auto moved = move_aside(path, format_compact_stamp(clock.local(clock.now())));
  if (!moved) return fail(recovery.reason + "; " + moved.error().message);
  recovery.moved_to = *moved;

  auto fresh = Database::open(path, clock, random);
  if (!fresh) return std::unexpected(fresh.error());
  for (const auto& [key, value] : settings)
    if (fresh->set_setting(key, value)) ++recovery.settings_kept;
  return OpenedDatabase{std::move(*fresh), std::move(recovery)};
}

}  // namespace tavro::storage
