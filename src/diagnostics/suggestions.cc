/*
 * Runs the checks one after another, orders their records by severity and turns a finished list
 * into the prompt for a model. A check hands back one record or nothing, and suggestion_record
 * gives the records their shape. summary_prompt reads the same keys back, tolerates missing ones,
 * and sends nothing itself.
 */
#include "diagnostics/suggestions.h"

#include <algorithm>
#include <cstdio>

namespace tavro::diagnostics {

// Shared by the walks for empty folders and large files. The sizes taken with scan::dir_size do
// not receive this list.
const std::vector<std::string> SUGGESTION_SKIP = {".git", ".venv", ".mypy_cache", "$Recycle.Bin", "System Volume Information",
                                                  "AppData", "__pycache__", "node_modules", "lost+found", ".Trash", "Trash"};

Json suggestion_record(const std::string& id, const std::string& category, const std::string& severity,
                       const std::string& en, const std::string& ja, const std::string& detail_en,
                       const std::string& detail_ja, const Json& action, const std::optional<Json>& items,
                       const Json& metric) {
  Json r = Json::object();
  r["id"] = id;
  r["category"] = category;
  r["severity"] = severity;
  r["en"] = en;
  r["ja"] = ja;
  r["detail_en"] = detail_en;
  r["detail_ja"] = detail_ja;
  r["action"] = action;
  // Without items the key is missing altogether; an `action` of null is still written.
  if (items) r["items"] = *items;
  r["metric"] = metric;
  return r;
}

int severity_rank(const Json& record) {
  if (!record.is_object() || !record.contains("severity")) return 3;
  const Json& s = record["severity"];
  if (s == "critical") return 0;
  if (s == "error") return 1;
  if (s == "warning") return 2;
  if (s == "info") return 3;
  // A severity that is unknown or not a string sorts behind "info".
  return 9;
}

Json run_all_checks(const SuggestionSources& s) {
  using Check = Suggestion (*)(const SuggestionSources&);
  // This order decides between records of equal severity, because the sort below is stable: info
  // A, warning B, info C becomes B, A, C.
  static constexpr Check CHECKS[] = {check_storage,       check_disk_health,   check_battery_health,
                                     check_temp_cache,    check_empty_folders, check_large_files,
                                     check_old_downloads, check_startup_apps,  check_folder_usage};
  std::vector<Json> found;
  for (Check check : CHECKS) {
    try {
      if (Suggestion record = check(s)) found.push_back(std::move(*record));
    } catch (...) {
      // A check that fails contributes nothing; the others still run.
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Json& a, const Json& b) { return severity_rank(a) < severity_rank(b); });
  return Json(found);
}

namespace {

std::string plain_value(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) {
    // A fraction keeps its decimal point: free_gb=4.0.
    std::string text = v.dump();
    // Text with a point or an exponent, such as 1e+20, is left alone.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
  }
  return v.dump();
}

}  // namespace

std::optional<std::string> summary_prompt(const Json& suggestions, const std::string& lang) {
  if (!suggestions.is_array() || suggestions.empty()) return std::nullopt;
  std::vector<std::string> lines;
  for (const Json& r : suggestions) {
    // Entries that are not objects are dropped; if none is left, the prompt says "No issues
    // found."
    if (!r.is_object()) continue;
    const std::string severity = r.contains("severity") && r["severity"].is_string() ? r["severity"].get<std::string>() : "info";
    const char* key = lang == "en" ? "en" : "ja";
    const std::string message = r.contains(key) && r[key].is_string() ? r[key].get<std::string>() : "";
    std::string line = "[" + severity + "] " + message;
    if (r.contains("metric") && r["metric"].is_object() && !r["metric"].empty()) {
      std::string metrics;
      for (auto it = r["metric"].begin(); it != r["metric"].end(); ++it) {
        if (!metrics.empty()) metrics += ", ";
        // A metric of {"count": 12} ends the line with " (count=12)".
        metrics += it.key() + "=" + plain_value(it.value());
      }
      line += " (" + metrics + ")";
    }
    lines.push_back(line);
  }
  std::string findings;
  // The break goes before every line but the first, so the text does not end in one.
  for (size_t i = 0; i < lines.size(); ++i) findings += (i ? "\n" : "") + lines[i];
  if (findings.empty()) findings = "No issues found.";
  if (lang == "ja")
    return "あなたはPCヘルスアドバイザーです。以下のPC診断結果を分析し、最も重要な対処から順に、3〜4文の簡潔なアドバイスを日本語で書いてください。具体的な数値を使い、専門用語を避けてください。\n\n診断結果:\n" +
           findings;
  return "You are a PC health advisor. Analyze these PC diagnostic findings and write 3-4 sentences of advice, prioritized by importance. Use specific numbers, keep it conversational, no jargon.\n\nFindings:\n" +
         findings;
}

}  // namespace tavro::diagnostics
