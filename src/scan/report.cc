/*
 * Builds the scan report as one HTML string, with style and script embedded. generate fixes the
 * order of the page: header, tiles, the panels, footer, then the script. The panel builders turn
 * parts of the record into table rows through the build_ helpers and wrap them with table and
 * section. These wrappers join their arguments as they are, so text from the record has to be
 * escaped exactly once, before it is handed to them.
 */
#include "scan/report.h"

#include <cstdio>

#include "scan/html_escape.h"
#include "scan/report_assets.h"
#include "scan/report_markup.h"

namespace tavro::scan::report {

namespace {
// This is markup already, so it is joined to the fields after they are escaped; escaping the
// joined text would show the entity's letters on the page.
constexpr std::string_view DOT = "&nbsp;·&nbsp;";

// Rounds to one digit, so 475.68 gives "475.7". snprintf cuts off what does not fit the buffer,
// and the decimal sign follows the C locale.
std::string one_decimal(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

// The id is put into the attribute unescaped like the other arguments, so callers pass fixed
// names. The prefix keeps it apart from the panel of the same name: "temp" becomes "tile-temp"
// here and "sec-temp" in section.
std::string tile(std::string_view id, std::string_view label_html, Tone tone, std::string_view value_html,
                 std::string_view sub_html) {
  std::string out = "<div class=\"tile\" id=\"tile-";
  out += id;
  out += "\"><div class=\"tile-label\">";
  out += label_html;
  out += "</div><div class=\"tile-value ";
  out += tone_class(tone);
  out += "\">";
  out += value_html;
  out += "</div><div class=\"tile-sub\">";
  out += sub_html;
  out += "</div></div>\n";
  return out;
}

// The number stays outside the pair so that it shows once in every mode.
std::string counted(std::size_t n, std::string_view en, std::string_view ja) {
  return std::to_string(n) + " " + bilingual(en, ja);
}

std::string header(const ScanRecord& r) {
  std::string out = "<header class=\"head\"><div class=\"head-main\"><h1>🏥 Dovrakel Report</h1><div class=\"meta\">";
  // Computer and user names come from the machine and may hold characters that HTML treats as
  // markup, hence the escaping of each field.
  out +=
      html_escape(r.computer) + std::string(DOT) + html_escape(r.user) + std::string(DOT) + html_escape(r.generated_at);
  out += "</div></div><div class=\"head-side\"><div class=\"toggle\" role=\"group\">";
  // This button starts as the active one to match the data-lang value "both" that generate writes
  // on the html element; change the two together.
  out += "<button type=\"button\" id=\"btn-both\" class=\"active\">EN / 日本語</button>";
  out += "<button type=\"button\" id=\"btn-en\">EN</button>";
  out += "<button type=\"button\" id=\"btn-ja\">日本語</button>";
  out += "</div><span class=\"badge\">v0.1 Demo</span></div></header>\n";
  return out;
}

std::string tiles(const ScanRecord& r) {
  const DiskRecord& d = r.disk;
  // front() on an empty list is undefined, so a record without processes shows 0 MB and "n/a". The
  // first entry is shown as the top process, which requires the list to arrive with the largest
  // memory use first.
  const bool has_process = !r.processes.empty();
  const std::int64_t top_mb = has_process ? r.processes.front().mem_mb : 0;
  const std::string top_name = has_process ? html_escape(r.processes.front().name) : "n/a";
  std::string out = "<section class=\"tiles\">\n";
  out += tile("free", bilingual("Free space", "空き容量"), free_space_tone(d.pct_free), html_escape(d.fmt_free),
              std::to_string(d.pct_free) + "% of " + one_decimal(d.total_gb) + " GB");
  out += tile("freeable", bilingual("Reclaimable", "解放可能"), Tone::yellow, html_escape(r.total_freeable_fmt),
              bilingual("temp + duplicates", "一時+重複"));
  out += tile("temp", bilingual("Temp files", "一時ファイル"), Tone::yellow, html_escape(r.total_temp_fmt),
              counted(r.temp_items.size(), "locations", "か所"));
  // The count here is dupe_groups_count, while dupe_section counts the dupes list, so the record
  // has to fill both consistently. The cast needs a count of zero or more: a negative one would
  // wrap to a huge number.
  out +=
      tile("dupes", bilingual("Duplicates", "重複ファイル"), dupes_tone(r.total_dupes), html_escape(r.total_dupes_fmt),
           counted(static_cast<std::size_t>(r.dupe_groups_count), "groups", "グループ"));
  out += tile("startup", bilingual("Startup apps", "起動アプリ"), startup_count_tone(r.startup.size()),
              std::to_string(r.startup.size()), counted(r.personal_apps.size(), "personal", "個人"));
  out +=
      tile("process", bilingual("Top process", "最大プロセス"), Tone::normal, std::to_string(top_mb) + " MB", top_name);
  out += "</section>\n";
  return out;
}

std::string section(std::string_view id, std::string_view icon, std::string_view title_en, std::string_view title_ja,
                    std::string_view body_html) {
  std::string out = "<section class=\"panel\" id=\"sec-";
  out += id;
  out += "\"><h2><span class=\"icon\">";
  out += icon;
  out += "</span>" + bilingual(title_en, title_ja) + "</h2>\n";
  out += body_html;
  out += "</section>\n";
  return out;
}

// The head has to be a run of finished header cells, in the same number and order as the cells of
// each row, because nothing here checks that they line up.
std::string table(std::string_view head_html, std::string_view rows_html, std::string_view cls) {
  std::string out = "<table class=\"";
  out += cls;
  out += "\"><thead><tr>";
  out += head_html;
  out += "</tr></thead><tbody>\n";
  out += rows_html;
  out += "</tbody></table>\n";
  return out;
}

// An empty cls leaves the attribute out altogether.
std::string th(std::string_view en, std::string_view ja, std::string_view cls = "") {
  std::string out = cls.empty() ? "<th>" : "<th class=\"" + std::string(cls) + "\">";
  return out + bilingual(en, ja) + "</th>";
}

std::string temp_section(const ScanRecord& r) {
  const std::string total = html_escape(r.total_temp_fmt);
  std::string body = table(th("Location", "場所") + "<th>Path</th>" + th("Size", "サイズ", "num"),
                           build_temp_rows(r.temp_items), "t-temp");
  // Written whatever the rows hold, so each location put into temp_items is presented to the
  // reader as deletable.
  body += "<p class=\"note note-green\"><span class=\"icon\">✅</span><span class=\"note-text\">";
  body += bilingual("All items above are safe to delete — caches rebuild automatically.",
                    "上記はすべて安全に削除できます。キャッシュは自動で再生成されます。");
  body += "</span></p>\n";
  // Titles are markup, which is why the ampersand is spelled as an entity and total was escaped
  // above.
  return section("temp", "🗑️", "Temp &amp; cache — " + total, "一時・キャッシュ — " + total, body);
}

std::string dupe_section(const ScanRecord& r) {
  std::string body;
  // An empty list gives a sentence in place of the lead and the table; the other panels print
  // their table head even without rows.
  if (r.dupes.empty()) {
    body = "<p class=\"empty\">No duplicates found. / 重複ファイルは見つかりませんでした。</p>\n";
  } else {
    // Both figures carry their own tags and go into the English and the Japanese sentence alike,
    // so only the size, which is text from the record, is escaped.
    const std::string n = "<strong>" + std::to_string(r.dupes.size()) + "</strong>";
    const std::string size = "<strong class=\"c-green\">" + html_escape(r.total_dupes_fmt) + "</strong>";
    body = "<p class=\"lead\">" +
           bilingual("Found " + n + " duplicate groups — " + size + " saveable",
                     "重複グループ" + n + "件を検出 — " + size + "節約可能") +
           "</p>\n";
    body += table(th("Files", "ファイル") + th("Copies", "コピー数", "center") + th("Total", "合計", "num") +
                      th("Saveable", "節約可能", "num"),
                  build_dupe_rows(r.dupes), "t-dupes");
  }
  return section("dupes", "👯", "Duplicate files (Downloads)", "重複ファイル（Downloadsフォルダ）", body);
}

std::string startup_section(const ScanRecord& r) {
  const std::string n = std::to_string(r.startup.size());
  std::string body = table(th("App", "アプリ") + th("Command", "コマンド") + th("Action", "対応"),
                           build_startup_rows(r.startup), "t-startup");
  body += "<p class=\"note note-teal\"><span class=\"note-text\">";
  // The legend is fixed text: its meaning of red and yellow has to be kept in step with what
  // build_startup_rows puts out.
  body += bilingual("Red = IT-managed (never disable). Yellow = personal — review in Task Manager → Startup apps.",
                    "赤=IT管理（無効化禁止）。黄=個人アプリ — タスクマネージャー → スタートアップで確認。");
  body += "</span></p>\n";
  return section("startup", "🚀", "Startup apps — " + n + " total", "起動アプリ一覧 — " + n + "個", body);
}

std::string proc_section(const ScanRecord& r) {
  // The heading and build_proc_rows take the same total, so the rows and the title rest on one
  // figure.
  const std::string gb = std::to_string(r.total_ram_gb);
  const std::string body = table(th("Process", "プロセス") + th("Memory usage", "メモリ使用量"),
                                 build_proc_rows(r.processes, r.total_ram_gb), "t-proc");
  return section("ram", "📊", "RAM usage — top processes (Total: " + gb + " GB)",
                 "RAM使用量 上位プロセス（合計: " + gb + " GB）", body);
}

std::string footer(const ScanRecord& r) {
  std::string out = "<footer class=\"foot\"><div>Dovrakel v0.1 Demo" + std::string(DOT) + html_escape(r.generated_at) +
                    std::string(DOT) + html_escape(r.computer) + "</div><div>";
  // Fixed text that makes a promise to the reader; a change that sends data or analyses it
  // elsewhere has to change this line too.
  out += bilingual("No data was sent anywhere. All analysis ran locally on this PC.",
                   "データは外部に送信されていません。分析はすべてこのPC上でローカルに実行されました。");
  out += "</div></footer>\n";
  return out;
}
}  // namespace

std::string generate(const ScanRecord& record) {
  // The charset stays ahead of the title and the style, since browsers look for it only near the
  // start of the page and the text holds Japanese and emoji.
  std::string out = "<!DOCTYPE html>\n<html lang=\"ja\" data-lang=\"both\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<meta name=\"color-scheme\" content=\"light dark\">\n";
  out += "<title>Dovrakel Report — " + html_escape(record.generated_at) + "</title>\n<style>\n";
  // Inserted unescaped, as entities are not decoded inside a style or script element; neither text
  // may contain its element's closing tag.
  out += report_style();
  out += "</style>\n</head>\n<body>\n<main class=\"page\">\n";
  out += header(record);
  out += tiles(record);
  out += section("perf", "⚡", "Why your PC may be slow — Performance analysis", "パフォーマンス分析 — PCが遅い原因",
                 "<div class=\"cards\">\n" + build_perf_cards(record) + "</div>\n");
  out += temp_section(record);
  out += dupe_section(record);
  out += startup_section(record);
  out += proc_section(record);
  out += footer(record);
  // The script comes after the page content, so the elements above exist by the time it runs.
  out += "</main>\n<script>\n";
  out += report_script();
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace tavro::scan::report
