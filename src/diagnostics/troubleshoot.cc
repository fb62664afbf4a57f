/*
 * Turns a scan record, a metrics sample and logged events into a ranked list of issues with causes
 * and suggested actions. run_troubleshoot gathers the inputs and passes them to run_diagnostics,
 * whose rule functions append to one list that is then sorted; issue_object renders each entry as
 * JSON in English and Japanese. The scan and metrics rules read their input through small helpers
 * that replace a missing or mistyped field with a harmless default, so an incomplete record raises
 * fewer issues. Actions are filtered twice: unknown ids go when an issue is built, unavailable
 * ones are set apart when it is rendered. execute_action is a separate path that runs a known
 * action and logs the result.
 */
#include "diagnostics/troubleshoot.h"

#include <algorithm>
#include <map>

#include "base/rounding.h"
#include "base/text.h"
#include "diagnostics/events_text.h"
#include "scan/size.h"
#include "storage/thresholds.h"

namespace tavro::diagnostics {

namespace {

using storage::GB;

// A figure as the texts show it: integers plain, the one-decimal figures (free and total GB, the
// CPU temperature) with their decimal even when it is 0 (9.0 GB), "?" when absent.
std::string figure(const Json& v) {
  if (v.is_number_integer()) return v.dump();
  if (v.is_number_float()) {
    char buf[32];
    // round1 decides the digit; the format then only prints it.
    std::snprintf(buf, sizeof buf, "%.1f", round1(v.get<double>()));
    return buf;
  }
  // Text that is already formatted, such as fmt_free, passes through unchanged.
  if (v.is_string()) return v.get<std::string>();
  return "?";
}

// Returns a reference into obj, so obj must outlive the result; the shared null is static for the
// same reason. Calls can be nested, because looking up a key in that null gives null again.
const Json& at(const Json& obj, const char* key) {
  static const Json null;
  return obj.is_object() && obj.contains(key) ? obj[key] : null;
}

// Callers choose a fallback that keeps their rule quiet: 100 for a free share, 0 for a load, 4 for
// an event level.
double number_or(const Json& v, double fallback) { return v.is_number() ? v.get<double>() : fallback; }

// Builds one issue and drops the action ids that find_action does not know, so a rule may end up
// with fewer actions than it lists. causes and causes_ja are paired by position and must be
// written in the same order.
DiagnosticIssue issue(std::string id, std::string category, int confidence, std::string severity, std::string en,
                      std::string ja, std::string evidence_en, std::string evidence_ja, std::vector<std::string> causes,
                      std::vector<std::string> causes_ja, std::vector<std::string> actions) {
  std::erase_if(actions, [](const std::string& a) { return find_action(a) == nullptr; });
  return DiagnosticIssue{std::move(id),         std::move(category),    confidence,          std::move(severity),
                         std::move(en),         std::move(ja),          std::move(evidence_en), std::move(evidence_ja),
                         std::move(causes),     std::move(causes_ja),   std::move(actions)};
}

// The disk, temp, start-up and memory checks are independent of each other; one record can raise
// an issue from each.
void scan_rules(const Json& s, const std::string& drive, std::vector<DiagnosticIssue>& out) {
  const Json& disk = at(s, "disk");
  // A record without the free share counts as fully free and raises no disk issue.
  const double pct_free = number_or(at(disk, "pct_free"), 100);
  const std::string fmt_free = figure(at(disk, "fmt_free"));
  const Json& pct = at(disk, "pct_free");
  // Integers and fractions are handled apart so that the used share keeps the form of the free
  // one: 7 free gives "93", 7.5 free gives "92.5".
  const std::string used = pct.is_number_integer() ? figure(Json(100 - pct.get<std::int64_t>()))
                           : pct.is_number()       ? figure(Json(100.0 - pct_free))
                                                   : "?";
  const std::string free_gb = figure(at(disk, "free_gb")), total_gb = figure(at(disk, "total_gb"));
  // The critical limit is tested first and the low one only in the else branch, so a drive never
  // gets both issues.
  if (pct_free < storage::DISK_PCT_CRIT) {
    out.push_back(issue("critical_disk_space", "storage", 95, "critical", "Critical: Only " + fmt_free + " free on " + drive + " drive",
                        "重大: " + drive + "ドライブの空きが" + fmt_free + "のみ",
                        "Disk is " + used + "% full (" + free_gb + " GB free of " + total_gb + " GB).",
                        "ディスクは" + used + "%使用中（" + total_gb + " GB中" + free_gb + " GB空き）。",
                        {"Large temp/cache files", "Too many downloads", "Large applications"},
                        {"大量の一時/キャッシュファイル", "ダウンロードが多すぎる", "大きなアプリケーション"},
                        {"clean_temp", "organize_files", "open_disk_cleanup"}));
  } else if (pct_free < storage::DISK_PCT_WARN) {
    out.push_back(issue("low_disk_space", "storage", 90, "warning", "Low disk space — " + fmt_free + " free",
                        "ディスク空き容量不足 — " + fmt_free, "Disk is " + used + "% full.", "ディスクは" + used + "%使用中。",
                        {"Accumulated temp files", "Large downloads"}, {"蓄積された一時ファイル", "大きなダウンロード"},
                        {"clean_temp", "organize_files"}));
  }
  const Json& temp = at(s, "total_temp");
  // The size must be above the limit, not equal to it; a missing or non-numeric total raises
  // nothing.
  if (temp.is_number() && temp.get<double>() > double(storage::TEMP_SIZE_HIGH)) {
    const std::string size = scan::fmt_size(static_cast<std::int64_t>(temp.get<double>()));
    out.push_back(issue("high_temp_cache", "cleanup", 85, "warning", "Temp & cache files using " + size,
                        "一時ファイルとキャッシュが" + size + "を使用", size + " in temporary and cache directories.",
                        "一時ディレクトリとキャッシュに" + size + "。", {"Browser caches", "Build tool caches", "System temp"},
                        {"ブラウザキャッシュ", "ビルドツールキャッシュ", "システム一時ファイル"}, {"clean_temp"}));
  }
  const Json& personal = at(s, "personal_apps");
  if (personal.is_array() && personal.size() > storage::STARTUP_COUNT_WARN) {
    const std::string n = std::to_string(personal.size());
    out.push_back(issue("too_many_startup", "performance", 75, "warning", n + " personal apps launch at startup",
                        n + "個の個人アプリが起動時に実行", n + " non-IT-managed apps in the autostart entries.",
                        "自動起動項目にIT管理外のアプリが" + n + "個。", {"Apps adding themselves to startup during install"},
                        {"インストール時にスタートアップに追加されたアプリ"}, {"open_task_manager"}));
  }
  const Json& processes = at(s, "processes");
  // Only the first process is examined. The rule relies on the list being ordered by memory use,
  // largest first; in another order a heavier process further down would go unnoticed.
  if (processes.is_array() && !processes.empty() && number_or(at(processes[0], "mem_mb"), 0) > storage::PROCESS_RAM_CRIT_MB) {
    const std::string name = figure(at(processes[0], "name")), mb = figure(at(processes[0], "mem_mb"));
    out.push_back(issue("high_memory_process", "performance", 70, "warning", name + " is using " + mb + " MB of RAM",
                        name + "が" + mb + " MBのRAMを使用", "Top process " + name + " using " + mb + " MB.",
                        "上位プロセス" + name + "が" + mb + " MBを使用。", {"Memory leak", "Large dataset open", "Too many tabs/windows"},
                        {"メモリリーク", "大きなデータセットが開いている", "タブ/ウィンドウが多すぎる"}, {"open_task_manager"}));
  }
}

// Load and temperature limits are inclusive here: a reading equal to the limit raises the issue.
// Missing readings count as 0.
void metrics_rules(const Json& m, std::vector<DiagnosticIssue>& out) {
  const double cpu = number_or(at(m, "cpu_pct"), 0);
  if (cpu >= storage::CPU_PCT_CRIT) {
    const std::string c = figure(at(m, "cpu_pct"));
    out.push_back(issue("cpu_maxed", "performance", 80, "warning", "CPU usage is at " + c + "%", "CPU使用率が" + c + "%です",
                        "Current CPU load: " + c + "%.", "現在のCPU負荷: " + c + "%。",
                        {"Background updates", "Antivirus scan", "Runaway process"},
                        {"バックグラウンド更新", "ウイルススキャン", "暴走プロセス"}, {"open_task_manager"}));
  }
  if (number_or(at(m, "ram_pct"), 0) >= storage::RAM_PCT_CRIT) {
    const std::string r = figure(at(m, "ram_pct"));
    // Megabytes become GB by 1024, the used part with one decimal and the total as a whole number:
    // 13210 of 15900 MB reads "12.9/16 GB".
    const std::string used = figure(Json(round1(number_or(at(m, "ram_used_mb"), 0) / 1024.0)));
    const std::string total = std::to_string(round_whole(number_or(at(m, "ram_total_mb"), 0) / 1024.0));
    out.push_back(issue("ram_pressure", "performance", 85, "warning", "RAM usage at " + r + "% (" + used + "/" + total + " GB)",
                        "メモリ使用率" + r + "%（" + used + "/" + total + " GB）", "System RAM is " + r + "% utilized.",
                        "システムRAMの" + r + "%が使用中。", {"Too many apps open", "Memory-heavy application", "Memory leak"},
                        {"アプリが多すぎる", "メモリ大量消費アプリ", "メモリリーク"}, {"open_task_manager"}));
  }
  const double t = number_or(at(m, "cpu_temp_c"), 0);
  // The reading counts only when has_temp is literally true; a missing flag silences the rule even
  // if a number is present.
  if (at(m, "has_temp") == Json(true) && t >= storage::CPU_TEMP_WARN) {
    const std::string tt = figure(at(m, "cpu_temp_c"));
    // The severity rises to "error" at CPU_TEMP_CRIT. The action list is empty, so this issue
    // offers causes only.
    out.push_back(issue("high_temperature", "hardware", 75, t >= storage::CPU_TEMP_CRIT ? "error" : "warning",
                        "CPU temperature is " + tt + "°C", "CPU温度が" + tt + "°Cです", "Thermal sensor reading: " + tt + "°C.",
                        "温度センサー: " + tt + "°C。", {"Dust buildup in vents", "Heavy workload", "Thermal paste degradation"},
                        {"通気口のほこり詰まり", "高負荷", "サーマルペーストの劣化"}, {}));
  }
}

// Builds the id from the source name: "Service Control Manager" becomes
// "frequent_errors_service_control_mana", the name part being cut to 20 characters.
std::string frequent_id(const std::string& source) {
  std::string s = ascii_lower(source);
  std::replace(s.begin(), s.end(), ' ', '_');
  return "frequent_errors_" + cut_chars(s, 20);
}

// Puts each event into one group at most. The kind is tested first, so a kernel fault or an
// unclean shutdown is not counted again as an error of its source.
void event_rules(const Json& events, std::vector<DiagnosticIssue>& out) {
  int kernel_crashes = 0, power_losses = 0;
  // The vector keeps the sources in the order they were first seen; the map gives each source's
  // position in it.
  std::vector<std::pair<std::string, int>> errors;
  std::map<std::string, std::size_t> index;
  for (const Json& e : events) {
    const std::string kind = e.is_object() ? e.value("kind", "") : "";
    if (kind == "unclean_shutdown") {
      ++power_losses;
    } else if (kind == "kernel_fault") {
      ++kernel_crashes;
    } else if (number_or(at(e, "level"), 4) <= 2) {
      // An event without a level counts as 4 and does not get here. Events without a text source
      // share one entry under the empty name.
      const std::string source = at(e, "source").is_string() ? at(e, "source").get<std::string>() : "";
      // emplace leaves an existing entry alone and returns it, so errors.size() is used only for a
      // new source, as the position about to be filled. For disk, ntfs, disk the positions are 0,
      // 1, 0 and the counts end as disk 2, ntfs 1.
      auto [it, added] = index.emplace(source, errors.size());
      if (added) errors.emplace_back(source, 0);
      ++errors[it->second].second;
    }
  }
  if (kernel_crashes > 0) {
    const std::string n = std::to_string(kernel_crashes);
    out.push_back(issue("bsod_detected", "stability", 90, "critical", n + " kernel crash (oops or panic) event(s) detected",
                        "カーネルクラッシュ（oops/パニック）が" + n + "件検出",
                        "Found " + n + " kernel oops/panic/BUG entries in the system journal.",
                        "システムジャーナルにカーネルのoops/パニック/BUGが" + n + "件。",
                        {"Driver conflict", "Hardware failure", "Overheating", "Corrupt system files"},
                        {"ドライバーの競合", "ハードウェア障害", "過熱", "システムファイルの破損"},
                        {"check_updates", "run_sfc", "open_event_viewer"}));
  }
  if (power_losses > 0) {
    const std::string n = std::to_string(power_losses);
    out.push_back(issue("unexpected_shutdown", "stability", 85, "error", n + " unexpected shutdown(s) detected",
                        "予期しないシャットダウンが" + n + "件検出", n + " boot(s) ended without an orderly shutdown.",
                        "正常にシャットダウンされなかった起動が" + n + "件。", {"Power outage", "Overheating", "Hardware issue", "Driver crash"},
                        {"停電", "過熱", "ハードウェア問題", "ドライバークラッシュ"}, {"open_event_viewer", "check_updates"}));
  }
  // Most errors first; the stable sort keeps sources with equal counts in the order they were
  // first seen.
  std::stable_sort(errors.begin(), errors.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  // Only the three leading sources are considered, and each still needs three errors. Counts of 9,
  // 4, 3, 3 give three issues; 9, 2, 1 give one.
  for (std::size_t i = 0; i < errors.size() && i < 3; ++i) {
    const auto& [src, count] = errors[i];
    if (count < 3) continue;
    const std::string n = std::to_string(count);
    out.push_back(issue(frequent_id(src), "stability", 65, "warning", src + " has " + n + " error(s) recently",
                        src + "で最近" + n + "件のエラー", "Source '" + src + "' logged " + n + " errors.",
                        "ソース'" + src + "'が" + n + "件のエラーを記録。", {"Software bug", "Compatibility issue", "Corrupt installation"},
                        {"ソフトウェアのバグ", "互換性の問題", "インストールの破損"}, {"check_updates", "open_event_viewer"}));
  }
}

}  // namespace

// Lower ranks sort first. A severity not listed here gets 9 and goes to the end.
int severity_rank(const std::string& severity) {
  if (severity == "critical") return 0;
  if (severity == "error") return 1;
  if (severity == "warning") return 2;
  if (severity == "info") return 3;
  return 9;
}

// Each input is optional: one that is absent or of the wrong JSON type skips its rules, and the
// others still run.
std::vector<DiagnosticIssue> run_diagnostics(const std::optional<Json>& scan, const std::optional<Json>& metrics,
                                             const std::optional<Json>& events, const std::string& drive) {
  std::vector<DiagnosticIssue> out;
  if (scan && scan->is_object()) scan_rules(*scan, drive, out);
  if (metrics && metrics->is_object()) metrics_rules(*metrics, out);
  if (events && events->is_array() && !events->empty()) event_rules(*events, out);
  // Severity decides, then the higher confidence. critical_disk_space (95) comes before
  // bsod_detected (90), both critical, and unexpected_shutdown follows as an error. The stable
  // sort keeps the rule order on a full tie: high_temp_cache stays ahead of ram_pressure, both
  // warnings at 85, because the scan rules run first.
  std::stable_sort(out.begin(), out.end(), [](const DiagnosticIssue& a, const DiagnosticIssue& b) {
    const int ra = severity_rank(a.severity), rb = severity_rank(b.severity);
    if (ra != rb) return ra < rb;
    return a.confidence > b.confidence;
  });
  return out;
}

// Renders one issue for the page. The evidence texts become the description fields, and the stored
// action ids are expanded with the details the action registry gives at this moment.
Json Troubleshooter::issue_object(const DiagnosticIssue& d) const {
  Json causes = Json::array();
  // The English list sets the length; a cause with no Japanese counterpart is repeated in English.
  for (std::size_t i = 0; i < d.causes.size(); ++i)
    causes.push_back(Json{{"en", d.causes[i]}, {"ja", i < d.causes_ja.size() ? d.causes_ja[i] : d.causes[i]}});
  Json actions = Json::array();
  Json left_out = Json::array();
  for (const std::string& id : d.actions) {
    const Json info = actions_.get_action_info(id);
    if (info.is_null()) continue;
    // A missing flag counts as available. An unavailable action is not dropped silently: it goes
    // to actions_left_out with its reason in both languages.
    if (!info.value("available", true)) {
      left_out.push_back(Json{{"id", id},
                              {"label", info["en"]},
                              {"label_ja", info["ja"]},
                              {"reason", info["unavailable_en"]},
                              {"reason_ja", info["unavailable_ja"]}});
      continue;
    }
    // info is const, so indexing it cannot add a missing key; the action details must contain each
    // field named here.
    actions.push_back(Json{{"id", id},
                           {"label", info["en"]},
                           {"label_ja", info["ja"]},
                           {"description", info["risk_en"]},
                           {"description_ja", info["risk_ja"]},
                           {"safety", info["safety"]},
                           {"page", info["page"]}});
  }
  return Json{{"id", d.id},
              {"category", d.category},
              {"severity", d.severity},
              {"confidence", d.confidence},
              {"title", d.en},
              {"title_ja", d.ja},
              {"description", d.evidence_en},
              {"description_ja", d.evidence_ja},
              {"causes", std::move(causes)},
              {"actions", std::move(actions)},
              {"actions_left_out", std::move(left_out)}};
}

// Each source is read in its own try block, so one that fails costs only its own issues and the
// rest of the report is still produced.
Json Troubleshooter::run_troubleshoot() const {
  std::optional<Json> scan;
  std::optional<Json> metrics;
  try {
    // The source functions may be left unset; an empty one counts as no data.
    if (sources_.scan_record) scan = sources_.scan_record();
  } catch (...) {
    scan.reset();
  }
  try {
    if (sources_.metrics_sample) metrics = sources_.metrics_sample();
  } catch (...) {
    metrics.reset();
  }
  Json events = Json::array();
  try {
    // The loop keeps the returned array alive until it ends, so its elements can be moved out
    // instead of copied. Events appended before a failure stay.
    for (Json& e : events_.get_events(72, 2)) events.push_back(std::move(e));
  } catch (...) {
  }
  try {
    // Crash events join the same array; event_rules tells them apart by their kind.
    for (Json& e : events_.get_crash_events(168)) events.push_back(std::move(e));
  } catch (...) {
  }
  Json issues = Json::array();
  for (const DiagnosticIssue& d : run_diagnostics(scan, metrics, events, sources_.drive)) issues.push_back(issue_object(d));
  // The metrics sample goes back with the issues, or null without one. event_count is the length
  // of the joined array, not the number of events that led to an issue.
  return Json{{"issues", std::move(issues)}, {"metrics", metrics ? *metrics : Json()}, {"event_count", events.size()}};
}

// An unknown id is refused before anything is run or logged.
Json Troubleshooter::execute_action(const std::string& id) {
  if (!find_action(id)) return Json{{"ok", false}, {"error", "Unknown action"}};
  Json result = actions_.execute_action(id);
  // Logged after the run because the entry includes the result, whatever the outcome it reports.
  log_.log_action(id, result);
  return result;
}

}  // namespace tavro::diagnostics
