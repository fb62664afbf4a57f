// The checks that read the machine itself: storage, drive and battery health, start-up programs.
#include <cstdio>

#include "base/rounding.h"
#include "base/text.h"
#include "diagnostics/power.h"
#include "diagnostics/suggestions.h"
#include "scan/tables.h"
#include "storage/thresholds.h"

namespace tavro::diagnostics {

namespace {

// Prints exactly one decimal, so 9 reads "9.0". snprintf never writes past the buffer; a longer
// figure would be cut.
std::string one_decimal(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

}  // namespace

// Works in whole percents and derives the free share from the rounded used share, so the two add
// up to 100: with 904 of 1000 bytes used, 90.4 becomes 90 used and 10 free.
Suggestion check_storage(const SuggestionSources& s) {
  auto disk = s.probe.disk_usage(s.probe.system_drive());
  // A total of zero would make the division below meaningless, so it counts as no answer.
  if (!disk || disk->total_bytes == 0) return std::nullopt;
  const double used = double(disk->total_bytes - disk->free_bytes);
  const std::int64_t pct_used = round_whole(used / double(disk->total_bytes) * 100.0);
  const std::int64_t pct_free = 100 - pct_used;
  // Rounded once here, so the text and the free_gb field carry the same figure.
  const double free_gb = round1(double(disk->free_bytes) / double(storage::GB));
  if (pct_free >= storage::DISK_PCT_WARN) return std::nullopt;
  // The narrowest range is tested first. The tests are strict, so a free share equal to
  // DISK_PCT_CRIT is still a "warning".
  const char* severity = pct_free < storage::DISK_PCT_CRIT / 2 ? "critical"
                         : pct_free < storage::DISK_PCT_CRIT   ? "error"
                                                               : "warning";
  const std::string pct = std::to_string(pct_used), gb = one_decimal(free_gb);
  return suggestion_record("storage_full", "storage", severity,
                           "Your storage is " + pct + "% full — only " + gb + " GB free on " + s.drive_label,
                           "ストレージが" + pct + "%使用中 — " + s.drive_label + "ドライブの空きは" + gb + " GBのみ",
                           "Clean temp files or old downloads to reclaim space.",
                           "一時ファイルや古いダウンロードを削除して容量を確保。", "show_storage", std::nullopt,
                           {{"pct_used", pct_used}, {"free_gb", free_gb}});
}

// Reports one drive at most: the first in list order whose health or status is off. An absent list
// and a list of good drives give the same empty answer.
Suggestion check_disk_health(const SuggestionSources& s) {
  auto drives = s.inventory.drive_health();
  if (!drives) return std::nullopt;
  for (const auto& d : *drives) {
    // Both fields must be good to pass; a drive that is "Healthy" with a status other than "OK" is
    // reported, as a warning.
    if (d.health == "Healthy" && d.status == "OK") continue;
    const std::string media = d.media.empty() ? "Unknown" : d.media;
    return suggestion_record(
        "disk_health", "hardware", d.health == "Unhealthy" ? "critical" : "warning",
        "Disk health issue: " + d.health + " (" + d.status + "). Back up your data.",
        "ディスクの健康状態に問題: " + d.health + " (" + d.status + ")。データをバックアップしてください。",
        media + " disk: " + d.health + " / " + d.status + ". Back up now.",
        media + "ディスク: " + d.health + " / " + d.status + "。今すぐバックアップを。", nullptr, std::nullopt,
        {{"media", media}, {"health", d.health}, {"status", d.status}});
  }
  return std::nullopt;
}

// The firmware gives no verdict of its own here: a battery that holds less than half of its
// design capacity counts as worn.
Suggestion check_battery_health(const SuggestionSources& s) {
  // Looks at the first battery alone. Without a positive design capacity there is nothing to
  // measure wear against, and the charge must be present because it is dereferenced for the texts
  // below.
  const auto batteries = s.power.batteries();
  if (batteries.empty()) return std::nullopt;
  const auto& b = batteries.front();
  if (b.design_mwh <= 0 || !b.charge_pct) return std::nullopt;
  const double wear = wear_pct(b.design_mwh, b.full_mwh);
  // A wear of 49.9 gives nothing, 50.0 gives the warning.
  if (wear < 50.0) return std::nullopt;
  const std::string status = "Worn (" + one_decimal(wear) + "% wear)";
  const std::string charge = std::to_string(*b.charge_pct);
  return suggestion_record("battery_health", "hardware", "warning",
                           "Battery status: " + status + " (charge: " + charge + "%). Consider getting it checked.",
                           "バッテリー状態: " + status + " (充電: " + charge + "%)。点検を検討してください。",
                           "Possible reduced capacity or unexpected shutdowns.", "容量低下や予期しないシャットダウンの可能性。",
                           nullptr, std::nullopt, {{"charge", *b.charge_pct}, {"status", status}});
}

// Collects the entries that are not IT-managed, then decides by their number alone. The items and
// names lists grow together, so they share order and length.
Suggestion check_startup_apps(const SuggestionSources& s) {
  Json items = Json::array();
  std::vector<std::string> names;
  for (const auto& entry : s.autostart.list_entries()) {
    if (scan::is_it_managed(ascii_lower(entry.name))) continue;
    std::string command = entry.command;
    // The first 100 characters (whole UTF-8 sequences only).
    if (command.size() > 100) {
      // cut is a byte offset, chars the characters passed so far. The outer step takes a lead
      // byte, the inner loop its continuation bytes (10xxxxxx). 150 two-byte letters are cut at
      // byte 200; 40 three-byte ones take 120 bytes but are kept whole.
      size_t cut = 0, chars = 0;
      while (cut < command.size() && chars < 100) {
        ++cut;
        while (cut < command.size() && (static_cast<unsigned char>(command[cut]) & 0xC0) == 0x80) ++cut;
        ++chars;
      }
      command.resize(cut);
    }
    items.push_back({{"name", entry.name}, {"command", command}});
    names.push_back(entry.name);
  }
  const int count = static_cast<int>(items.size());
  // This return also guards the next line, which takes three names without checking:
  // STARTUP_COUNT_WARN must stay at 2 or more, so that at least three entries exist there.
  if (count <= storage::STARTUP_COUNT_WARN) return std::nullopt;
  const std::string first = join(std::vector<std::string>(names.begin(), names.begin() + 3), ", ");
  return suggestion_record("startup_apps", "performance", count > storage::STARTUP_COUNT_CRIT ? "warning" : "info",
                           std::to_string(count) + " personal apps start with your session and may slow startup.",
                           std::to_string(count) + "個の個人アプリがログイン時に実行され、起動が遅くなる可能性があります。",
                           "e.g. " + first, "例: " + first, "show_startup", items, {{"count", count}});
}

}  // namespace tavro::diagnostics
