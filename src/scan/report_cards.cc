/*
 * Turns a scan's figures into advice cards for the report, each an HTML block with an English and
 * a Japanese text. build_perf_cards tests the record against fixed limits, collects the cards that
 * apply, and renders them only at the end, so that an empty list can still be replaced by one
 * green card. Card texts enter the page as they are, so the code that fills a card must escape
 * each string taken from the record.
 */
#include <array>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "scan/html_escape.h"
#include "scan/report.h"
#include "scan/report_markup.h"

namespace tavro::scan::report {

namespace {
// The test is strict: 8 startup entries give no card, 9 do.
constexpr std::size_t STARTUP_CARD_COUNT = 8;
constexpr std::int64_t BROWSER_CARD_MB = 800;
// Free space of 19% gives the card, 20% does not. The card is red over its whole range, while
// free_space_tone gives yellow from 15 to 24, so the two limits are not interchangeable.
constexpr std::int64_t DISK_CARD_PCT = 20;
// 500 * 1048576 = 524288000 bytes, the figure build_issue_details also compares total_temp with.
constexpr std::int64_t TEMP_CARD_BYTES = 500 * MB;
// Must be lower case, because they are searched for in the lowered process name. A fragment may
// match anywhere, so both "chrome.exe" and "Chrome Helper" count.
constexpr std::array<std::string_view, 3> BROWSER_FRAGMENTS = {"msedge", "chrome", "firefox"};

// Texts are markup: record values in them are escaped by the caller.
struct Card {
  // Becomes the card's lvl- class. The style sheet has such rules for red, yellow and green;
  // another tone would leave the plain border.
  Tone tone;
  std::string_view icon;
  std::string title_en, title_ja;
  std::string detail_en, detail_ja;
  std::string fix_en, fix_ja;  // empty: the card has no fix line
};

std::string render(const Card& c) {
  std::string out = "<div class=\"card lvl-";
  out += tone_name(c.tone);
  out += "\"><div class=\"card-icon\">";
  out += c.icon;
  out += "</div><div class=\"card-body\"><div class=\"card-title\">" + c.title_en + "</div>";
  out += "<div class=\"card-title-ja\">" + c.title_ja + "</div>";
  out += "<div class=\"card-detail\">" + bilingual(c.detail_en, c.detail_ja) + "</div>";
  // The English text alone decides whether the line appears, so both fix texts must be filled or
  // left empty together.
  if (!c.fix_en.empty()) {
    out += "<div class=\"card-fix\"><span class=\"en\">→ " + c.fix_en + "</span>";
    out += "<span class=\"ja c-faint\">→ " + c.fix_ja + "</span></div>";
  }
  out += "</div></div>\n";
  return out;
}

// Only the largest browser process is looked at, whatever the ones below it use.
std::optional<Card> browser_card(const std::vector<ProcessEntry>& processes) {
  // The first match is the largest browser only if the list comes sorted by memory, largest first.
  // Nothing here sorts it.
  for (const ProcessEntry& p : processes) {
    const std::string lower = ascii_lower(p.name);
    bool browser = false;
    for (const std::string_view fragment : BROWSER_FRAGMENTS)
      browser = browser || lower.find(fragment) != std::string::npos;
    if (!browser) continue;
    // Ends the search instead of moving on: in a sorted list no later browser can be above the
    // limit either.
    if (p.mem_mb <= BROWSER_CARD_MB) return std::nullopt;
    const std::string name = html_escape(p.name);
    const std::string mb = std::to_string(p.mem_mb);
    return Card{Tone::yellow,
                "🌐",
                name + " is using " + mb + " MB of RAM",
                name + "が " + mb + " MBのRAMを使用中",
                "Close unused tabs or enable Sleeping Tabs to reduce browser RAM usage.",
                "未使用タブを閉じるか、スリーピングタブを有効にしてRAM使用量を削減。",
                "Edge: Settings → System → Sleeping Tabs → Enable",
                "Edge設定 → システム → スリーピングタブ → 有効にする"};
  }
  return std::nullopt;
}
}  // namespace

std::string build_perf_cards(const ScanRecord& record) {
  std::vector<Card> cards;
  if (record.startup.size() > STARTUP_CARD_COUNT) {
    const std::string n = std::to_string(record.startup.size());
    const std::string p = std::to_string(record.personal_apps.size());
    cards.push_back({Tone::yellow, "🚀", "Many startup apps slow boot time", "起動アプリが多くブート時間が遅い",
                     n + " apps launch with Windows. " + p + " are personal apps you can review.",
                     "Windowsと同時に" + n + "個が起動。" + p + "個は個人アプリで見直し可能。",
                     "Task Manager → Startup apps → disable what you don't need.",
                     "タスクマネージャー → スタートアップ → 不要なものを無効化。"});
  }
  // Cards are shown in the order they are pushed: startup, browser, disk, temp.
  if (auto card = browser_card(record.processes)) cards.push_back(std::move(*card));
  if (record.disk.pct_free < DISK_CARD_PCT) {
    const std::string pct = std::to_string(record.disk.pct_free);
    const std::string free = html_escape(record.disk.fmt_free);
    cards.push_back({Tone::red, "💾", "Disk critically low — " + pct + "% free (" + free + ")",
                     "ディスク残量が危機的 — 空き" + pct + "% (" + free + ")",
                     "Windows needs at least 15% free disk for updates, swap and temp operations.",
                     "Windowsはアップデート・スワップ・一時操作のために最低15%の空きが必要。",
                     "Clean temp files and duplicates in this report.",
                     "下の一時ファイルと重複ファイルを削除して容量を確保してください。"});
  }
  if (record.total_temp > TEMP_CARD_BYTES) {
    const std::string size = html_escape(record.total_temp_fmt);
    cards.push_back({Tone::yellow, "🗑️", size + " in temp and cache files",
                     size + "の一時・キャッシュファイルが蓄積",
                     "Accumulated temp files waste disk space and slow file operations.",
                     "溜まった一時ファイルはディスクを無駄に消費し、動作を遅くします。",
                     "All temp items below are safe to delete.", "下の一時ファイルはすべて安全に削除できます。"});
  }
  // Reached with, for example, 8 startup entries, no browser above 800 MB, 20% free and exactly
  // 500 MB of temp files. The empty fix texts make render leave out the fix line.
  if (cards.empty()) {
    cards.push_back({Tone::green, "✅", "No significant performance issues found",
                     "パフォーマンス上の重大な問題は見つかりませんでした",
                     "Your PC is running well. The agent will notify you when issues arise.",
                     "PCは良好な状態で動作しています。問題が生じたときに通知します。", "", ""});
  }
  std::string out;
  for (const Card& c : cards) out += render(c);
  return out;
}

}  // namespace tavro::scan::report
