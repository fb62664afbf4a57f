// The scan history.
#include <utility>

#include "storage/database.h"
#include "storage/queries.h"

namespace tavro::storage {

using sqlite::Connection;

// A caller's own id is used as it stands; otherwise random_ supplies one. The row starts as
// 'running', the status that store_completed_scan, fail_scan or fail_abandoned_scans later
// replaces. Since id is the primary key, an id already in the table makes the insert fail instead
// of overwriting the earlier scan.
Result<std::string> Database::create_scan(std::optional<std::string> scan_id) {
  std::string id = scan_id ? std::move(*scan_id) : random_->uuid4_hex12();
  // list_scans sorts this column and delete_old_scans compares it with datetime() as plain text,
  // so the text form has to sort in time order.
  const std::string start = now_text();
  return write([&](Connection& connection) -> Result<std::string> {
    auto inserted =
        run_sql(connection, "INSERT INTO scans (id, start_time, status) VALUES (?, ?, 'running')", id, start);
    if (!inserted) return std::unexpected(inserted.error());
    return id;
  });
}

// Takes the record as ready JSON text and stores it unchecked; get_scan_data is where bad JSON
// comes to light. To SQLite, an UPDATE that matches no id is not an error.
Result<void> Database::store_completed_scan(std::string_view scan_id, std::int64_t score, std::int64_t issues,
                                            std::string_view summary, std::string data_json,
                                            std::string_view report_path, std::int64_t duration_ms) {
  const std::string end = now_text();
  return write([&](Connection& connection) {
    return run_sql(connection,
                   "UPDATE scans SET end_time = ?, duration_ms = ?, status = 'completed', score = ?, issues = ?, "
                   "summary = ?, data_json = ?, report_path = ? WHERE id = ?",
                   end, duration_ms, score, issues, summary, data_json, report_path, scan_id);
  });
}

Result<void> Database::complete_scan(std::string_view scan_id, std::int64_t score, std::int64_t issues,
                                     std::string_view summary, const OrderedJson& data, std::string_view report_path,
                                     std::int64_t duration_ms) {
  return store_completed_scan(scan_id, score, issues, summary, to_json_text(data), report_path, duration_ms);
}

Result<void> Database::fail_scan(std::string_view scan_id, std::string_view error_msg) {
  const std::string end = now_text();
  return write([&](Connection& connection) {
    return run_sql(connection, "UPDATE scans SET end_time = ?, status = 'failed', summary = ? WHERE id = ?", end,
                   error_msg, scan_id);
  });
}

// SELECT * brings data_json along as unparsed text; get_scan_data returns it parsed.
Result<OrderedJson> Database::get_scan(std::string_view scan_id) {
  return read(
      [&](Connection& connection) { return query_row(connection, "SELECT * FROM scans WHERE id = ?", scan_id); });
}

// Leaves out data_json, so that a page of history does not load every full record. With limit 20
// and offset 40 the result holds the 41st to 60th newest scans.
Result<OrderedJson> Database::list_scans(std::int64_t limit, std::int64_t offset, std::optional<std::string> status) {
  // rowid breaks ties between scans started in the same second: the later insert counts as newer.
  constexpr std::string_view columns =
      "SELECT id, start_time, end_time, duration_ms, status, score, issues, summary, report_path FROM scans ";
  return read([&](Connection& connection) {
    // An empty status means no filter, just like a missing one.
    if (status && !status->empty()) {
      return query_rows(connection,
                        std::string(columns) + "WHERE status = ? ORDER BY start_time DESC, rowid DESC LIMIT ? OFFSET ?",
                        *status, limit, offset);
    }
    return query_rows(connection, std::string(columns) + "ORDER BY start_time DESC, rowid DESC LIMIT ? OFFSET ?", limit,
                      offset);
  });
}

// Has three outcomes: the parsed record, null when there is no such scan or it has no record yet,
// and a failure when the stored text does not parse.
Result<OrderedJson> Database::get_scan_data(std::string_view scan_id) {
  auto row = read([&](Connection& connection) {
    return query_row(connection, "SELECT data_json FROM scans WHERE id = ?", scan_id);
  });
  if (!row) return row;
  // A scan that is still running lands here, because create_scan leaves data_json NULL.
  if (row->is_null() || !(*row)["data_json"].is_string()) return OrderedJson(nullptr);
  const auto& text = (*row)["data_json"].get_ref<const std::string&>();
  if (text.empty()) return OrderedJson(nullptr);
  // The last argument turns parse exceptions off; bad text gives a discarded value instead, which
  // the next line turns into a failure.
  OrderedJson record = OrderedJson::parse(text, nullptr, false);
  if (record.is_discarded()) return fail("the stored record of scan " + std::string(scan_id) + " is not valid JSON");
  return record;
}

// An unknown id gives false, not a failure.
Result<bool> Database::delete_scan(std::string_view scan_id) {
  return write([&](Connection& connection) -> Result<bool> {
    auto deleted = change_sql(connection, "DELETE FROM scans WHERE id = ?", scan_id);
    if (!deleted) return std::unexpected(deleted.error());
    return *deleted > 0;
  });
}

// The bound number is joined into a date modifier: 90 becomes '-90 days', and rows that started
// before that local time are deleted whatever their status. With keep_imported, ids beginning with
// "migrated-" stay however old they are. Returns the number of rows deleted.
Result<std::int64_t> Database::delete_old_scans(std::int64_t retention_days, bool keep_imported) {
  return write([&](Connection& connection) {
    return change_sql(connection,
                      keep_imported ? "DELETE FROM scans WHERE start_time < datetime('now', 'localtime', '-' || ? || ' days')"
                                      " AND id NOT LIKE 'migrated-%'"
                                    : "DELETE FROM scans WHERE start_time < datetime('now', 'localtime', '-' || ? || ' days')",
                      retention_days);
  });
}

Result<std::int64_t> Database::scan_count() {
  return read([](Connection& connection) { return query_int(connection, "SELECT COUNT(*) FROM scans"); });
}

// Treats every 'running' row as abandoned, so it must be called while no scan is under way; a live
// one would be marked as failed too. COALESCE keeps an end time that is already there.
Result<std::int64_t> Database::fail_abandoned_scans(std::string_view reason) {
  return write([&](Connection& connection) {
    return change_sql(connection,
                      "UPDATE scans SET status = 'failed', end_time = COALESCE(end_time, ?), summary = ? "
                      "WHERE status = 'running'",
                      now_text(), reason);
  });
}

}  // namespace tavro::storage
