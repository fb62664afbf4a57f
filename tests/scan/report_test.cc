/*
 * Checks the HTML scan report by rendering hand-built records and searching the text for exact
 * pieces of markup. Tests start from calm_record, which raises no finding, or busy_record, which
 * has rows for the tables, and may change a few fields. They then call generate for the whole page
 * or build_perf_cards for the performance cards alone. Card limits are tried on the calm record,
 * so a card can come only from the change under test; tiles and escaping use the busy one. Totals,
 * counts and formatted sizes are separate fields of a record, so a test must set the ones its
 * expectations depend on.
 */
#include "scan/report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "scan/html_escape.h"
#include "scan/report_markup.h"

namespace tavro::scan::report {
namespace {

bool has(const std::string& html, const std::string& needle) { return html.find(needle) != std::string::npos; }

// The markup from the marker to the end of its element's line (every tile, row and card ends one).
std::string line_of(const std::string& html, const std::string& marker) {
  // A marker that is not found gives an empty string, which callers must tell apart from a found
  // element; the tile test does so with an ASSERT before it looks for the value.
  const auto at = html.find(marker);
  if (at == std::string::npos) return {};
  // The length is the distance from the marker to the newline. If no newline follows, npos minus
  // the position is still larger than what is left, and substr then stops at the end of the text.
  return html.substr(at, html.find('\n', at) - at);
}

// A machine with nothing to report.
ScanRecord calm_record() {
  ScanRecord r;
  r.generated_at = "2025-03-14 09:42";
  r.computer = "desk-01";
  r.user = "mika";
  // The order is free, used and total gigabytes, percent free, then the free and used sizes as
  // text. 200.0 of 476.9 is 41.9%, written as 42. That is clear of both disk limits tested below:
  // the tile is green from 25% and the disk card is gone from 20%.
  r.disk = {200.0, 276.9, 476.9, 42, "200.0 GB", "276.9 GB"};
  r.total_temp_fmt = "0 B";
  r.total_dupes_fmt = "0 B";
  r.total_freeable_fmt = "0 B";
  return r;
}

// Rebuilds all three start-up lists, so it can be called on a record that already has some. The
// IT-managed entries come first: with 2 and 7, startup[0] and startup[1] are Teams entries and
// startup[3] is the personal "App 1", which the escaping tests rely on when they index the list.
void set_startup(ScanRecord& r, int it, int personal) {
  r.startup.clear();
  for (int i = 0; i < it; ++i) r.startup.push_back({"Teams " + std::to_string(i), "teams", true});
  for (int i = 0; i < personal; ++i) r.startup.push_back({"App " + std::to_string(i), "app", false});
  r.it_apps.clear();
  r.personal_apps.clear();
  // The split follows the it_managed flag of the entries just made, so the sizes of the two lists
  // add up to the size of startup. Filling one by hand would let the total and the personal count
  // in the report disagree.
  for (const StartupEntry& e : r.startup) (e.it_managed ? r.it_apps : r.personal_apps).push_back(e);
}

// A record with rows for each table and totals that agree: 600 MB and 40 MB of temp items make 640
// MB, the one duplicate group can give back 200 MB, and together 840 MB is reclaimable. The page
// tests quote these figures as text, so a changed size needs its total, its formatted text and
// those expectations changed too.
ScanRecord busy_record() {
  ScanRecord r = calm_record();
  r.temp_items = {{"Temp files (%TEMP%)", "一時ファイル (%TEMP%)", "/tmp", 600 * MB, "600 MB", true, "temp"},
                  {"npm cache", "npm キャッシュ", "/home/mika/.npm", 40 * MB, "40 MB", true, "cache"}};
  r.total_temp = 640 * MB;
  r.total_temp_fmt = "640 MB";
  set_startup(r, 2, 7);
  // The largest process comes first, and the process tile shows this first entry. At 1840 MB
  // chrome is also over the 800 MB limit of the browser card.
  r.processes = {{"chrome", 1840}, {"code", 900}};
  r.total_ram_gb = 16;
  DuplicateGroup g;
  g.files = {{"/home/mika/Downloads/a.iso", 200 * MB, "a.iso"},
             {"/home/mika/Downloads/a (1).iso", 200 * MB, "a (1).iso"}};
  g.count = 2;
  g.total_bytes = 400 * MB;
  // Two copies of 200 MB take 400 MB, and one of them has to stay, so 200 MB can be saved.
  // total_dupes below counts this saveable part, not the 400 MB.
  g.saveable_bytes = 200 * MB;
  g.total_fmt = "400 MB";
  g.saveable_fmt = "200 MB";
  r.dupes = {g};
  r.dupe_groups_count = 1;
  r.total_dupes = 200 * MB;
  r.total_dupes_fmt = "200 MB";
  r.total_freeable = 840 * MB;
  r.total_freeable_fmt = "840 MB";
  return r;
}

TEST(ReportPage, HeadHeaderAndFooter) {
  const std::string html = generate(busy_record());
  EXPECT_TRUE(starts_with(html, "<!DOCTYPE html>\n<html lang=\"ja\" data-lang=\"both\">"));
  EXPECT_TRUE(has(html, "<meta charset=\"utf-8\">"));
  EXPECT_TRUE(has(html, "<meta name=\"viewport\""));
  EXPECT_TRUE(has(html, "<title>Dovrakel Report — 2025-03-14 09:42</title>"));
  EXPECT_TRUE(
      has(html,
          "<h1>🏥 Dovrakel Report</h1><div class=\"meta\">desk-01&nbsp;·&nbsp;mika&nbsp;·&nbsp;2025-03-14 09:42</div>"));
  EXPECT_TRUE(has(html, "id=\"btn-both\" class=\"active\">EN / 日本語</button>"));
  EXPECT_TRUE(has(html, "id=\"btn-en\">EN</button>"));
  EXPECT_TRUE(has(html, "id=\"btn-ja\">日本語</button>"));
  EXPECT_TRUE(has(html, ">v0.1 Demo<"));
  EXPECT_TRUE(has(html, "Dovrakel v0.1 Demo&nbsp;·&nbsp;2025-03-14 09:42&nbsp;·&nbsp;desk-01"));
  EXPECT_TRUE(has(
      html,
      "<span class=\"en\">No data was sent anywhere. All analysis ran locally on this PC.</span>"
      "<span class=\"ja\">データは外部に送信されていません。分析はすべてこのPC上でローカルに実行されました。</span>"));
}

TEST(ReportPage, SelfContainedWithBothSchemesAndTheToggle) {
  const std::string html = generate(busy_record());
  // The page must open without a network, so neither a web address nor an external source or style
  // sheet may occur anywhere in it. The search covers the whole text, record values included, so a
  // test record holding an address would fail here as well.
  EXPECT_FALSE(has(html, "http:"));
  EXPECT_FALSE(has(html, "https:"));
  EXPECT_FALSE(has(html, " src="));
  EXPECT_FALSE(has(html, "<link"));
  EXPECT_TRUE(has(html, "prefers-color-scheme: dark"));
  // Each colour is looked up by itself and streamed into the failure message, so a failing run
  // names the missing one.
  for (const char* colour : {"#f6f5f2", "#111110", "#1d6bde", "#5b9bff", "#b91c1c", "#f87171", "#92400e", "#fbbf24",
                             "#15803d", "#4ade80", "#0e7490", "#2dd4bf"})
    EXPECT_TRUE(has(html, colour)) << colour;
  // The rule hides Japanese when the mode is "en" and English when it is "ja". The starting mode
  // "both" matches neither selector, so a page whose script never runs still shows both languages.
  EXPECT_TRUE(has(html, "html[data-lang=\"en\"] .ja, html[data-lang=\"ja\"] .en { display: none"));
  EXPECT_TRUE(has(html, "\"dovrakel-lang\""));
  // Browsers can throw on any access to localStorage when storage is blocked, so both the write
  // and the read have to sit inside a try. Otherwise the language switch would stop working there.
  EXPECT_TRUE(has(html, "try { window.localStorage.setItem"));
  EXPECT_TRUE(has(html, "try { mode = window.localStorage.getItem"));
  EXPECT_TRUE(is_valid_utf8(html));
}

TEST(ReportPage, SectionsInOrderWithTheirTexts) {
  const std::string html = generate(busy_record());
  const std::vector<std::string> in_order = {
      "<span class=\"en\">Free space</span><span class=\"ja\">空き容量</span>",
      "<span class=\"en\">Reclaimable</span><span class=\"ja\">解放可能</span>",
      "<span class=\"en\">Temp files</span><span class=\"ja\">一時ファイル</span>",
      "<span class=\"en\">Duplicates</span><span class=\"ja\">重複ファイル</span>",
      "<span class=\"en\">Startup apps</span><span class=\"ja\">起動アプリ</span>",
      "<span class=\"en\">Top process</span><span class=\"ja\">最大プロセス</span>",
      "⚡</span><span class=\"en\">Why your PC may be slow — Performance analysis</span>"
      "<span class=\"ja\">パフォーマンス分析 — PCが遅い原因</span>",
      "🗑️</span><span class=\"en\">Temp &amp; cache — 640 MB</span><span class=\"ja\">一時・キャッシュ — 640 "
      "MB</span>",
      "<span class=\"en\">Location</span><span class=\"ja\">場所</span>",
      "<th>Path</th>",
      "<span class=\"en\">Size</span><span class=\"ja\">サイズ</span>",
      "✅</span><span class=\"note-text\"><span class=\"en\">All items above are safe to delete — caches rebuild "
      "automatically.</span><span "
      "class=\"ja\">上記はすべて安全に削除できます。キャッシュは自動で再生成されます。</span>",
      "👯</span><span class=\"en\">Duplicate files (Downloads)</span><span "
      "class=\"ja\">重複ファイル（Downloadsフォルダ）</span>",
      "<span class=\"en\">Found <strong>1</strong> duplicate groups — <strong class=\"c-green\">200 MB</strong> "
      "saveable</span>"
      "<span class=\"ja\">重複グループ<strong>1</strong>件を検出 — <strong class=\"c-green\">200 "
      "MB</strong>節約可能</span>",
      "<span class=\"en\">Files</span><span class=\"ja\">ファイル</span>",
      "<span class=\"en\">Copies</span><span class=\"ja\">コピー数</span>",
      "<span class=\"en\">Total</span><span class=\"ja\">合計</span>",
      "<span class=\"en\">Saveable</span><span class=\"ja\">節約可能</span>",
      "🚀</span><span class=\"en\">Startup apps — 9 total</span><span class=\"ja\">起動アプリ一覧 — 9個</span>",
      "<span class=\"en\">App</span><span class=\"ja\">アプリ</span>",
      "<span class=\"en\">Command</span><span class=\"ja\">コマンド</span>",
      "<span class=\"en\">Action</span><span class=\"ja\">対応</span>",
      "<p class=\"note note-teal\"><span class=\"note-text\"><span class=\"en\">Red = IT-managed (never disable). "
      "Yellow = "
      "personal — review in Task Manager → Startup apps.</span><span "
      "class=\"ja\">赤=IT管理（無効化禁止）。黄=個人アプリ — "
      "タスクマネージャー → スタートアップで確認。</span>",
      "📊</span><span class=\"en\">RAM usage — top processes (Total: 16 GB)</span>"
      "<span class=\"ja\">RAM使用量 上位プロセス（合計: 16 GB）</span>",
      "<span class=\"en\">Process</span><span class=\"ja\">プロセス</span>",
      "<span class=\"en\">Memory usage</span><span class=\"ja\">メモリ使用量</span>",
      "<footer",
      "<script>",
  };
  // The search resumes after the end of each match, so every text needs an occurrence of its own,
  // later than the one before. This matters for words that come back, such as "Temp files" or
  // "Startup apps", which appear in a tile and again further down.
  std::size_t from = 0;
  for (const std::string& text : in_order) {
    const auto at = html.find(text, from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << text;
    from = at + text.size();
  }
  EXPECT_TRUE(has(html, "<p class=\"note note-green\">"));
  EXPECT_EQ(html.find("No duplicates found."), std::string::npos);
}

// One tile check: change is applied to a fresh busy_record, and tile is the id of the element to
// look in. The value starts with the colour class and runs on into the figure, so colour and
// number are checked as one piece.
struct TileCase {
  const char* name;
  std::function<void(ScanRecord&)> change;
  const char* tile;
  const char* value;  // the value element with its colour class
  const char* sub;
};

// The limits shown here: free space is red at 14%, yellow from 15% to 24% and green from 25%;
// duplicates turn yellow above 100 MB, not at it; start-up turns yellow at 9 entries and is green
// at 8. The case at exactly 100 MB changes total_dupes and leaves its text alone, which shows that
// the colour follows the byte count and not the formatted size.
TEST(ReportTiles, ValuesColoursAndSubLines) {
  const TileCase cases[] = {
      {"free 14%", [](ScanRecord& r) { r.disk.pct_free = 14; }, "tile-free", "c-red\">200.0 GB<", "14% of 476.9 GB"},
      {"free 15%", [](ScanRecord& r) { r.disk.pct_free = 15; }, "tile-free", "c-yellow\">200.0 GB<", "15% of 476.9 GB"},
      {"free 24%", [](ScanRecord& r) { r.disk.pct_free = 24; }, "tile-free", "c-yellow\">", ""},
      {"free 25%", [](ScanRecord& r) { r.disk.pct_free = 25; }, "tile-free", "c-green\">", ""},
      {"free of a round disk", [](ScanRecord& r) { r.disk.total_gb = 500.0; }, "tile-free", "c-green\">",
       "42% of 500.0 GB"},
      {"reclaimable", [](ScanRecord&) {}, "tile-freeable", "c-yellow\">840 MB<", "temp + duplicates"},
      {"temp", [](ScanRecord&) {}, "tile-temp", "c-yellow\">640 MB<",
       "2 <span class=\"en\">locations</span><span class=\"ja\">か所</span>"},
      {"dupes above 100 MB", [](ScanRecord&) {}, "tile-dupes", "c-yellow\">200 MB<",
       "1 <span class=\"en\">groups</span><span class=\"ja\">グループ</span>"},
      {"dupes at 100 MB", [](ScanRecord& r) { r.total_dupes = 100 * MB; }, "tile-dupes", "c-faint\">", ""},
      {"dupes none",
       [](ScanRecord& r) {
         // The list, the group count, the byte total and its text are separate fields, so all four
         // are cleared together to describe a scan without duplicates.
         r.dupes.clear();
         r.dupe_groups_count = 0;
         r.total_dupes = 0;
         r.total_dupes_fmt = "0 B";
       },
       "tile-dupes", "c-faint\">0 B<", "0 <span class=\"en\">groups</span>"},
      {"startup 9", [](ScanRecord&) {}, "tile-startup", "c-yellow\">9<",
       "7 <span class=\"en\">personal</span><span class=\"ja\">個人</span>"},
      {"startup 8", [](ScanRecord& r) { set_startup(r, 5, 3); }, "tile-startup", "c-green\">8<",
       "3 <span class=\"en\">personal"},
      {"top process", [](ScanRecord&) {}, "tile-process", "c-normal\">1840 MB<", "<div class=\"tile-sub\">chrome<"},
      {"no process", [](ScanRecord& r) { r.processes.clear(); }, "tile-process", "c-normal\">0 MB<",
       "<div class=\"tile-sub\">n/a<"},
  };
  for (const TileCase& c : cases) {
    ScanRecord r = busy_record();
    c.change(r);
    // Cutting the page down to the one tile keeps a figure or colour elsewhere from satisfying the
    // check; "200 MB", for example, also stands in the duplicates section.
    const std::string tile = line_of(generate(r), std::string("id=\"") + c.tile + "\"");
    ASSERT_FALSE(tile.empty()) << c.name;
    EXPECT_TRUE(has(tile, std::string("class=\"tile-value ") + c.value)) << c.name << ": " << tile;
    EXPECT_TRUE(has(tile, c.sub)) << c.name << ": " << tile;
  }
}

// Pieces of card titles without the changing figures, so that one constant serves records with
// different numbers. They are matched as substrings of the English text.
constexpr const char* STARTUP_CARD = "Many startup apps slow boot time";
constexpr const char* DISK_CARD = "Disk critically low";
constexpr const char* TEMP_CARD = "in temp and cache files";
constexpr const char* GREEN_CARD = "No significant performance issues found";

struct CardCase {
  const char* name;
  std::function<void(ScanRecord&)> change;
  std::vector<std::string> titles;  // in the order shown
};

// Each rule is tried on both sides of its limit: more than 8 start-up entries, a browser above 800
// MB, less than 20% free and temp files above 500 MB. Cards keep the order start-up, browser,
// disk, temp, and the green card stands alone when no rule holds.
TEST(ReportPerfCards, RulesInOrderAtTheirLimits) {
  const CardCase cases[] = {
      {"nothing holds", [](ScanRecord&) {}, {GREEN_CARD}},
      {"8 start-up entries", [](ScanRecord& r) { set_startup(r, 6, 2); }, {GREEN_CARD}},
      {"9 start-up entries", [](ScanRecord& r) { set_startup(r, 6, 3); }, {STARTUP_CARD}},
      {"browser at 800 MB",
       [](ScanRecord& r) {
         r.processes = {{"chrome", 800}};
       },
       {GREEN_CARD}},
      {"browser at 801 MB",
       [](ScanRecord& r) {
         // The capital letter shows that browsers are recognised whatever the case, while the
         // title keeps the name as recorded.
         r.processes = {{"Chrome", 801}};
       },
       {"Chrome is using 801 MB of RAM"}},
      {"first browser counts, not the largest one further down",
       [](ScanRecord& r) {
         // The search for a browser ends at firefox-bin, the first one in the list. Its 700 MB is
         // under the limit, so no card appears although msedge further down uses 2500 MB.
         r.processes = {{"java", 3000}, {"firefox-bin", 700}, {"msedge", 2500}};
       },
       {GREEN_CARD}},
      {"browser below a non-browser",
       [](ScanRecord& r) {
         r.processes = {{"java", 3000}, {"msedge", 900}};
       },
       {"msedge is using 900 MB of RAM"}},
      {"disk 20%", [](ScanRecord& r) { r.disk.pct_free = 20; }, {GREEN_CARD}},
      {"disk 19%",
       [](ScanRecord& r) {
         r.disk.pct_free = 19;
         r.disk.fmt_free = "90.6 GB";
       },
       {"Disk critically low — 19% free (90.6 GB)"}},
      {"temp at 500 MB", [](ScanRecord& r) { r.total_temp = 500 * MB; }, {GREEN_CARD}},
      {"temp above 500 MB",
       [](ScanRecord& r) {
         // A single byte over the limit is enough. The title takes the formatted text, so it still
         // reads "500 MB".
         r.total_temp = 500 * MB + 1;
         r.total_temp_fmt = "500 MB";
       },
       {"500 MB in temp and cache files"}},
      {"all four",
       [](ScanRecord& r) {
         set_startup(r, 1, 9);
         r.processes = {{"chrome", 1200}};
         r.disk.pct_free = 5;
         r.total_temp = 600 * MB;
       },
       {STARTUP_CARD, "chrome is using 1200 MB of RAM", DISK_CARD, TEMP_CARD}},
  };
  for (const CardCase& c : cases) {
    ScanRecord r = calm_record();
    c.change(r);
    const std::string html = build_perf_cards(r);
    std::size_t cards = 0;
    // The space after "card" in the search text is needed: the parts inside a card have classes
    // such as card-icon and card-title, and without the space they would be counted as cards too.
    for (auto at = html.find("<div class=\"card "); at != std::string::npos;
         at = html.find("<div class=\"card ", at + 1))
      ++cards;
    // Comparing the number of cards catches an extra one, which the search for the expected titles
    // alone would not notice.
    EXPECT_EQ(cards, c.titles.size()) << c.name << ": " << html;
    std::size_t from = 0;
    for (const std::string& title : c.titles) {
      const auto at = html.find(title, from);
      EXPECT_NE(at, std::string::npos) << c.name << ": " << title;
      // A title that is missing leaves the position where it was, so the remaining titles are
      // still searched for and reported for this case.
      if (at != std::string::npos) from = at;
    }
  }
}

// All four rules hold here, 9 entries, 1200 MB, 9% and 700 MB, so one rendering gives the wording
// of all four cards in both languages. The disk card is the red one among them; the others are
// yellow.
TEST(ReportPerfCards, CardTexts) {
  ScanRecord r = calm_record();
  set_startup(r, 2, 7);
  r.processes = {{"msedge", 1200}};
  r.disk.pct_free = 9;
  r.disk.fmt_free = "42.9 GB";
  r.total_temp = 700 * MB;
  r.total_temp_fmt = "700 MB";
  const std::string html = build_perf_cards(r);
  const std::vector<std::string> texts = {
      "<div class=\"card lvl-yellow\"><div class=\"card-icon\">🚀</div>",
      "<div class=\"card-title-ja\">起動アプリが多くブート時間が遅い</div>",
      "<span class=\"en\">9 apps launch with Windows. 7 are personal apps you can review.</span>"
      "<span class=\"ja\">Windowsと同時に9個が起動。7個は個人アプリで見直し可能。</span>",
      "<span class=\"en\">→ Task Manager → Startup apps → disable what you don't need.</span>"
      "<span class=\"ja c-faint\">→ タスクマネージャー → スタートアップ → 不要なものを無効化。</span>",
      "<div class=\"card lvl-yellow\"><div class=\"card-icon\">🌐</div>",
      "<div class=\"card-title-ja\">msedgeが 1200 MBのRAMを使用中</div>",
      "Close unused tabs or enable Sleeping Tabs to reduce browser RAM usage.",
      "未使用タブを閉じるか、スリーピングタブを有効にしてRAM使用量を削減。",
      "→ Edge: Settings → System → Sleeping Tabs → Enable",
      "→ Edge設定 → システム → スリーピングタブ → 有効にする",
      "<div class=\"card lvl-red\"><div class=\"card-icon\">💾</div>",
      "<div class=\"card-title\">Disk critically low — 9% free (42.9 GB)</div>",
      "<div class=\"card-title-ja\">ディスク残量が危機的 — 空き9% (42.9 GB)</div>",
      "Windows needs at least 15% free disk for updates, swap and temp operations.",
      "Windowsはアップデート・スワップ・一時操作のために最低15%の空きが必要。",
      "→ Clean temp files and duplicates in this report.",
      "→ 下の一時ファイルと重複ファイルを削除して容量を確保してください。",
      "<div class=\"card lvl-yellow\"><div class=\"card-icon\">🗑️</div>",
      "<div class=\"card-title\">700 MB in temp and cache files</div>",
      "<div class=\"card-title-ja\">700 MBの一時・キャッシュファイルが蓄積</div>",
      "Accumulated temp files waste disk space and slow file operations.",
      "溜まった一時ファイルはディスクを無駄に消費し、動作を遅くします。",
      "→ All temp items below are safe to delete.",
      "→ 下の一時ファイルはすべて安全に削除できます。",
  };
  std::size_t from = 0;
  for (const std::string& text : texts) {
    const auto at = html.find(text, from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << text;
    from = at;
  }
  const std::string calm = build_perf_cards(calm_record());
  EXPECT_TRUE(has(calm, "<div class=\"card lvl-green\"><div class=\"card-icon\">✅</div>"));
  EXPECT_TRUE(has(calm, "<div class=\"card-title-ja\">パフォーマンス上の重大な問題は見つかりませんでした</div>"));
  EXPECT_TRUE(has(calm,
                  "<span class=\"en\">Your PC is running well. The agent will notify you when issues arise.</span>"
                  "<span class=\"ja\">PCは良好な状態で動作しています。問題が生じたときに通知します。</span>"));
  // The green card has nothing to repair, so it must not carry the line with the suggested fix.
  EXPECT_FALSE(has(calm, "card-fix"));
}

TEST(ReportPage, EmptyRecordRendersEveryPartWithoutRows) {
  const std::string html = generate(calm_record());
  EXPECT_TRUE(has(html, "<p class=\"empty\">No duplicates found. / 重複ファイルは見つかりませんでした。</p>"));
  // The whole page is searched, style sheet included, so the class name may not appear there
  // either. The id tile-dupes does not match, since an "e" and not a "t" stands before its hyphen.
  EXPECT_FALSE(has(html, "t-dupes"));
  EXPECT_TRUE(has(html, "Startup apps — 0 total"));
  EXPECT_TRUE(has(html, "RAM usage — top processes (Total: 0 GB)"));
  EXPECT_TRUE(has(html, GREEN_CARD));
  // Temp, start-up and RAM tables keep their heads and have no body rows.
  for (const char* table : {"t-temp", "t-startup", "t-proc"}) {
    const auto at = html.find(std::string("<table class=\"") + table + "\">");
    ASSERT_NE(at, std::string::npos) << table;
    const auto body = html.find("<tbody>\n", at);
    const std::string empty_body = "<tbody>\n</tbody>";
    // The comparison covers the opening tag, the newline and the closing tag in one piece, so a
    // single row between them makes it fail.
    EXPECT_EQ(html.compare(body, empty_body.size(), empty_body), 0) << table;
  }
  EXPECT_TRUE(has(line_of(html, "id=\"tile-process\""), "n/a"));
  EXPECT_TRUE(has(line_of(html, "id=\"tile-dupes\""), "c-faint"));
}

// Every place a record value goes, each with a payload of its own.
TEST(ReportEscaping, HostileValuesStayText) {
  // Contains the five characters that matter in HTML text and attributes: both angle brackets,
  // both kinds of quote and the ampersand.
  const std::string evil = "<img src=x onerror=alert(1)>\"'&";
  const std::vector<std::pair<std::string, std::function<void(ScanRecord&, const std::string&)>>> places = {
      {"computer", [](ScanRecord& r, const std::string& v) { r.computer = v; }},
      {"user", [](ScanRecord& r, const std::string& v) { r.user = v; }},
      {"generated_at", [](ScanRecord& r, const std::string& v) { r.generated_at = v; }},
      {"fmt_free",
       [](ScanRecord& r, const std::string& v) {
         r.disk.fmt_free = v;
         r.disk.pct_free = 5;
       }},
      {"temp name_en", [](ScanRecord& r, const std::string& v) { r.temp_items[0].name_en = v; }},
      {"temp name_ja", [](ScanRecord& r, const std::string& v) { r.temp_items[0].name_ja = v; }},
      {"temp path", [](ScanRecord& r, const std::string& v) { r.temp_items[0].path = v; }},
      {"temp size_fmt", [](ScanRecord& r, const std::string& v) { r.temp_items[0].size_fmt = v; }},
      {"total_temp_fmt", [](ScanRecord& r, const std::string& v) { r.total_temp_fmt = v; }},
      {"dupe name", [](ScanRecord& r, const std::string& v) { r.dupes[0].files[1].name = v; }},
      {"dupe sizes",
       [](ScanRecord& r, const std::string& v) {
         r.dupes[0].total_fmt = v + "t";
         r.dupes[0].saveable_fmt = v;
       }},
      {"startup name", [](ScanRecord& r, const std::string& v) { r.startup[0].name = v; }},
      {"startup command", [](ScanRecord& r, const std::string& v) { r.startup[3].command = v; }},
      {"process name", [](ScanRecord& r, const std::string& v) { r.processes[0].name = "chrome" + v; }},
      {"second process name", [](ScanRecord& r, const std::string& v) { r.processes[1].name = v; }},
  };
  // The payload carries the name of the place and goes into one place per rendering. Finding its
  // escaped form therefore proves that this field reaches the page, and the two checks for raw
  // tags prove that it got there as text. The busy record is needed because the setters index into
  // its temp, duplicate, start-up and process lists.
  for (const auto& [place, set] : places) {
    ScanRecord r = busy_record();
    set(r, "<b id=\"" + place + "\">" + evil);
    const std::string html = generate(r);
    EXPECT_FALSE(has(html, "<b id=")) << place;
    EXPECT_FALSE(has(html, "<img")) << place;
    EXPECT_TRUE(has(html, "&lt;b id=&quot;" + place + "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;&quot;&#39;&amp;"))
        << place;
  }
  // A hostile command also goes into its tooltip attribute whole.
  ScanRecord r = busy_record();
  // A bare quote at the start would close the tooltip attribute and turn the rest into an event
  // handler. Escaped as shown, the entire command remains the attribute's value.
  r.startup[3].command = "\" onmouseover=\"alert(1)";
  EXPECT_TRUE(has(generate(r), "title=\"&quot; onmouseover=&quot;alert(1)\""));
}

TEST(ReportEscaping, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  ScanRecord r = busy_record();
  // In UTF-8 the byte E9 opens a three-byte sequence, but a dot follows it. That one byte is
  // replaced by U+FFFD, written EF BF BD, and the ".txt" behind it survives.
  r.temp_items[0].path = "/tmp/caf\xE9.txt";
  const std::string html = generate(r);
  EXPECT_TRUE(is_valid_utf8(html));
  EXPECT_TRUE(has(html, "/tmp/caf\xEF\xBF\xBD.txt"));
}

}  // namespace
}  // namespace tavro::scan::report
