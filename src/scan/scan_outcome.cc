/*
 * Derives from a finished scan its score, a one-line summary, a bilingual list of issues and the
 * JSON payload that carries them. build_payload computes neither the score nor the issue list but
 * takes both from its inputs, so they have to be ready before it is called; likewise the result of
 * downloads_check is an input of build_issue_details. The texts are plain, not HTML-escaped as in
 * the report.
 */
#include "scan/scan_outcome.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/file_text.h"
#include "base/text.h"

namespace tavro::scan {

namespace fs = std::filesystem;

// Each issue costs 20 points: 2 issues give 60, 5 give 0, and more than 5 stay at 0.
int score_for_issues(int issues) { return std::max(0, 100 - 20 * issues); }

ScoreLabel score_label(int score) {
  // Integer division rounds down to a step of 20, so 79 becomes 60 and 99 becomes 80; only a full
  // 100 is "Excellent". The clamp sends scores out of range to the nearest end, and 0 to 19 reach
  // the default.
  switch (std::clamp(score, 0, 100) / 20 * 20) {
    case 100: return {"Excellent", "優秀"};
    case 80: return {"Very Good", "とても良い"};
    case 60: return {"Good", "良好"};
    case 40: return {"Fair", "普通"};
    case 20: return {"Poor", "悪い"};
    default: return {"Critical", "危険"};
  }
}

std::string summary_line(const ScanRecord& r) {
  return "Free=" + r.disk.fmt_free + " | Temp=" + r.total_temp_fmt + " | Dupes=" + r.total_dupes_fmt +
         " | Startup=" + std::to_string(r.startup.size()) + " | Issues=" + std::to_string(r.issues);
}

// An empty result covers a missing folder, one that cannot be opened and one with too few files;
// the caller cannot tell these apart.
std::optional<DownloadsCheck> downloads_check(const fs::path& downloads) {
  std::error_code ec;
  if (!fs::is_directory(downloads, ec)) return std::nullopt;
  fs::directory_iterator it(downloads, ec);
  if (ec) return std::nullopt;
  std::int64_t files = 0;
  std::set<std::string> extensions;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    const std::string name = it->path().filename().string();
    // symlink_status does not follow links, so a link to a file is not counted, nor are folders
    // and names that begin with a dot.
    if (name.starts_with(".") || it->symlink_status(ec).type() != fs::file_type::regular) continue;
    // Extensions are counted among the first 200 files only, so a huge folder stays quick.
    if (files < 200) {
      // Takes what follows the last dot, in lower case: "a.tar.GZ" counts as "gz", and "JPG" and
      // "jpg" are one type. A name without a dot adds no type but still counts as a file.
      if (const auto dot = name.rfind('.'); dot != std::string::npos) extensions.insert(ascii_lower(name.substr(dot + 1)));
    }
    ++files;
  }
  // 14 files are not worth a notice, 15 are.
  if (files < 15) return std::nullopt;
  return DownloadsCheck{files, static_cast<std::int64_t>(extensions.size()), downloads.string()};
}

namespace {
OrderedJson detail(std::string en, std::string ja, const char* sev, const char* page) {
  OrderedJson d;
  d["en"] = std::move(en);
  d["ja"] = std::move(ja);
  d["sev"] = sev;
  d["page"] = page;
  return d;
}
}  // namespace

// Entries come out in the order of the tests below. r.issues is not consulted, so the length of
// this array need not equal that count.
OrderedJson build_issue_details(const ScanRecord& r, const std::optional<DownloadsCheck>& downloads,
                                const std::string& drive_label) {
  OrderedJson out = OrderedJson::array();
  const std::string pct = std::to_string(r.disk.pct_free);
  // The two disk cases exclude each other: 9% free is an error, 10 to 19% a warning, and 20% or
  // more adds nothing.
  if (r.disk.pct_free < 10) {
    out.push_back(detail("Critical: Only " + r.disk.fmt_free + " free on " + drive_label + " (" + pct + "%)",
                         "重大: " + drive_label + "ドライブの空き " + r.disk.fmt_free + " のみ (" + pct + "%)", "error",
                         "storage"));
  } else if (r.disk.pct_free < 20) {
    out.push_back(detail("Low disk space — " + r.disk.fmt_free + " free (" + pct + "%)",
                         "ディスク空き容量不足 — " + r.disk.fmt_free + " のみ (" + pct + "%)", "warning", "storage"));
  }
  if (r.total_temp > 524288000)
    out.push_back(detail("Temp & cache files — " + r.total_temp_fmt + " reclaimable",
                         "一時ファイル — " + r.total_temp_fmt + " 解放可能", "warning", "storage"));
  if (r.total_dupes > 104857600)
    out.push_back(detail("Duplicate files — " + r.total_dupes_fmt + " saveable in Downloads",
                         "重複ファイル — ダウンロードで " + r.total_dupes_fmt + " 節約可能", "warning", "storage"));
  // Counts personal apps only and starts at 6, unlike the report's startup card, which counts all
  // entries and starts at 9.
  if (r.personal_apps.size() > 5) {
    const std::string n = std::to_string(r.personal_apps.size());
    out.push_back(detail(n + " personal startup apps may slow boot time",
                         "個人スタートアップアプリ " + n + " 個が起動を遅くする可能性", "warning", "startup"));
  }
  // The emptiness test must come first, since front() on an empty vector is undefined. As in
  // browser_card, the first process is taken for the largest, which holds only for a list sorted
  // by memory.
  if (!r.processes.empty() && r.processes.front().mem_mb > 1500) {
    const auto& p = r.processes.front();
    const std::string mb = std::to_string(p.mem_mb);
    out.push_back(detail("High memory — " + p.name + " using " + mb + " MB",
                         "メモリ使用量大 — " + p.name + " が " + mb + " MB 使用", "warning", "monitor"));
  }
  if (downloads) {
    const std::string files = std::to_string(downloads->file_count);
    const std::string types = std::to_string(downloads->ext_count);
    out.push_back(detail("Downloads has " + files + " loose files (" + types + " types) — consider organizing",
                         "ダウンロードに " + files + " 個のファイル（" + types + "種類）— 整理を推奨", "info",
                         "organize"));
  }
  return out;
}

// Works like cut_chars but does not tell whether anything was left out. Each round steps over one
// first byte and the continuation bytes after it, so no character is split: for "日本" and n = 1, i
// goes from 0 to 3 and three bytes are returned.
std::string first_chars(const std::string& text, size_t n) {
  size_t i = 0;
  for (size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// Lists are shortened to keep the payload small in number: 12 temp items, 10 processes and 10
// duplicate groups. Startup entries are all sent, with commands cut to 80 characters. The totals
// come from the record, so they need not match the sum of a shortened list.
OrderedJson build_payload(const ScanRecord& r, const PayloadInputs& in) {
  const ScoreLabel label = score_label(in.score);
  std::int64_t used_mb = 0;
  // Adds up only the first 10 processes, the same ones that are listed below, so totalUsedMb is
  // not the memory use of the whole machine.
  for (size_t i = 0; i < r.processes.size() && i < 10; ++i) used_mb += r.processes[i].mem_mb;

  OrderedJson p;
  p["scanId"] = in.scan_id;
  // The time stored in the record, not the time at which the payload is built.
  p["at"] = r.generated_at;
  p["computer"] = r.computer;
  p["user"] = r.user;
  p["reportUri"] = file_uri(in.report_path);
  p["reportPath"] = in.report_path.string();
  p["score"] = in.score;
  p["scoreLabel"] = label.en;
  p["scoreLabelJa"] = label.ja;
  p["durationMs"] = in.duration_ms;
  p["diskFreeGb"] = r.disk.free_gb;
  p["diskUsedGb"] = r.disk.used_gb;
  p["diskTotalGb"] = r.disk.total_gb;
  p["diskPctFree"] = r.disk.pct_free;
  p["diskFmtFree"] = r.disk.fmt_free;
  p["diskFmtUsed"] = r.disk.fmt_used;
  p["freeable"] = r.total_freeable_fmt;
  p["freeableBytes"] = r.total_freeable;
  p["temp"] = r.total_temp_fmt;
  p["tempBytes"] = r.total_temp;
  p["dupes"] = r.total_dupes_fmt;
  p["dupesBytes"] = r.total_dupes;
  p["dupeGroups"] = r.dupe_groups_count;
  p["startupTotal"] = r.startup.size();
  p["startupPersonal"] = r.personal_apps.size();
  p["startupIT"] = r.it_apps.size();
  p["issues"] = r.issues;
  p["totalRamGb"] = r.total_ram_gb;
  p["totalUsedMb"] = used_mb;

  OrderedJson temp = OrderedJson::array();
  for (size_t i = 0; i < r.temp_items.size() && i < 12; ++i) {
    const TempItem& t = r.temp_items[i];
    temp.push_back({{"name", t.name_en}, {"nameJa", t.name_ja}, {"size", t.size}, {"fmt", t.size_fmt},
                    {"cat", t.category}, {"path", t.path}});
  }
  p["tempItems"] = std::move(temp);

  OrderedJson procs = OrderedJson::array();
  for (size_t i = 0; i < r.processes.size() && i < 10; ++i)
    procs.push_back({{"name", r.processes[i].name}, {"mem_mb", r.processes[i].mem_mb}});
  p["processes"] = std::move(procs);

  OrderedJson apps = OrderedJson::array();
  for (const StartupEntry& e : r.startup)
    apps.push_back({{"name", e.name}, {"cmd", first_chars(e.command, 80)}, {"it", e.it_managed}});
  p["startupApps"] = std::move(apps);

  OrderedJson dupes = OrderedJson::array();
  for (size_t i = 0; i < r.dupes.size() && i < 10; ++i) {
    const DuplicateGroup& g = r.dupes[i];
    OrderedJson paths = OrderedJson::array();
    // At most 4 paths are sent while count keeps the group's own figure, so count may be larger
    // than the number of paths.
    for (size_t k = 0; k < g.files.size() && k < 4; ++k) paths.push_back(g.files[k].path);
    // The group is named after its first file; the test keeps front() from being called on a group
    // without files.
    dupes.push_back({{"name", g.files.empty() ? "" : g.files.front().name},
                     {"count", g.count},
                     {"saveable", g.saveable_fmt},
                     {"saveableBytes", g.saveable_bytes},
                     {"paths", std::move(paths)}});
  }
  p["topDupes"] = std::move(dupes);
  p["issueDetails"] = in.issue_details;
  return p;
}

}  // namespace tavro::scan
