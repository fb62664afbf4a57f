/*
 * Explains in sentences how one scan record differs from another. Each entry of FINDINGS carries a
 * test that is run on both records, and a changed answer yields a sentence. The changes of free
 * space and temporary files follow as amounts, when they pass a minimum. The small readers at the
 * top turn a missing or mistyped field into 0, so a partial record can still be compared.
 */
#include "diagnostics/snapshot_scans.h"

#include <cmath>
#include <cstdio>

#include "scan/size.h"
#include "storage/thresholds.h"

namespace tavro::diagnostics {

namespace {

// With `inner`, `key` must hold an object and the number is read from inside it, as in disk →
// pct_free.
double number(const Json& record, const char* key, const char* inner = nullptr) {
  const Json* v = record.contains(key) ? &record[key] : nullptr;
  if (v && inner) v = v->is_object() && v->contains(inner) ? &(*v)[inner] : nullptr;
  return v && v->is_number() ? v->get<double>() : 0.0;
}

size_t count(const Json& record, const char* key) {
  return record.contains(key) && record[key].is_array() ? record[key].size() : 0;
}

// Looks at the first entry alone, so the record has to list its largest process first.
double top_process_mb(const Json& record) {
  if (!record.contains("processes") || !record["processes"].is_array() || record["processes"].empty()) return 0;
  const Json& first = record["processes"][0];
  return first.is_object() && first.contains("mem_mb") && first["mem_mb"].is_number() ? first["mem_mb"].get<double>() : 0;
}

// The five findings a scan counts as issues, as the scanner judges them.
struct Finding {
  const char* id;
  bool (*present)(const Json&);
  const char* appeared_en;
  const char* appeared_ja;
  const char* gone_en;
  const char* gone_ja;
};

// The sentences spell out the limits as text, so a changed storage constant needs changed
// sentences in both languages. The order here is the order of the reply.
const Finding FINDINGS[] = {
    {"disk", [](const Json& r) { return number(r, "disk", "pct_free") < storage::DISK_PCT_WARN; },
     "Free space fell below 20% of the drive.", "空き容量がドライブの20%を下回りました。",
     "Free space is back above 20% of the drive.", "空き容量がドライブの20%以上に戻りました。"},
    {"temp", [](const Json& r) { return number(r, "total_temp") > double(storage::TEMP_SIZE_WARN); },
     "Temporary files grew past 500 MB.", "一時ファイルが500 MBを超えました。",
     "Temporary files are below 500 MB again.", "一時ファイルが500 MB未満に戻りました。"},
    {"dupes", [](const Json& r) { return number(r, "total_dupes") > double(storage::DUPES_SIZE_HIGH); },
     "Duplicate files now waste more than 100 MB.", "重複ファイルの無駄が100 MBを超えました。",
     "Duplicate files no longer waste more than 100 MB.", "重複ファイルの無駄が100 MB以下になりました。"},
    {"startup", [](const Json& r) { return count(r, "personal_apps") > size_t(storage::STARTUP_COUNT_WARN); },
     "More than 5 personal programs now start with your session.", "個人のスタートアッププログラムが5個を超えました。",
     "No more than 5 personal programs start with your session now.", "個人のスタートアッププログラムが5個以下になりました。"},
    {"memory", [](const Json& r) { return top_process_mb(r) > storage::PROCESS_RAM_HIGH_MB; },
     "A program now uses more than 1500 MB of memory.", "1500 MBを超えるメモリを使うプログラムが現れました。",
     "No program uses more than 1500 MB of memory any more.", "1500 MBを超えるメモリを使うプログラムはなくなりました。"},
};

// fmt_size gets the magnitude, and the sign is put in front here; zero gets a plus.
std::string signed_size(double bytes) {
  return (bytes < 0 ? "-" : "+") + scan::fmt_size(static_cast<std::int64_t>(std::llround(std::fabs(bytes))));
}

}  // namespace

Json explain_scan_change(const Json& older, const Json& newer) {
  if (!older.is_object() || !newer.is_object()) return {{"ok", false}, {"msg", "Both scans need a stored record."}};
  const int before = static_cast<int>(number(older, "score"));
  const int after = static_cast<int>(number(newer, "score"));
  Json changes = Json::array();
  for (const Finding& f : FINDINGS) {
    const bool was = f.present(older), is = f.present(newer);
    // An issue present in both scans, or in neither, is no change.
    if (was == is) continue;
    changes.push_back({{"id", f.id}, {"kind", is ? "appeared" : "resolved"}, {"en", is ? f.appeared_en : f.gone_en},
                       {"ja", is ? f.appeared_ja : f.gone_ja}});
  }
  // The record holds free space in GB, signed_size wants bytes. From 50.0 to 47.5 the change is
  // -2.5 GB, which is "worse".
  const double free_change = (number(newer, "disk", "free_gb") - number(older, "disk", "free_gb")) * double(storage::GB);
  if (std::fabs(free_change) >= double(storage::GB) / 10) {
    const std::string s = signed_size(free_change);
    changes.push_back({{"id", "free_space"}, {"kind", free_change < 0 ? "worse" : "better"},
                       {"en", "Free space changed by " + s + "."}, {"ja", "空き容量が " + s + " 変化しました。"}});
  }
  const double temp_change = number(newer, "total_temp") - number(older, "total_temp");
  // total_temp is in bytes already, and growth is the bad direction here, the reverse of free
  // space. This entry shares its id "temp" with the finding above, so a reply can hold both.
  if (std::fabs(temp_change) >= double(storage::MB)) {
    const std::string s = signed_size(temp_change);
    changes.push_back({{"id", "temp"}, {"kind", temp_change > 0 ? "worse" : "better"},
                       {"en", "Temporary files changed by " + s + "."}, {"ja", "一時ファイルが " + s + " 変化しました。"}});
  }
  // Keeps the list from being empty, so there is a sentence to show.
  if (changes.empty())
    changes.push_back({{"id", "none"}, {"kind", "same"}, {"en", "Nothing that the score counts has changed."},
                       {"ja", "スコアに関わる項目に変化はありません。"}});
  return {{"ok", true}, {"score_before", before}, {"score_after", after}, {"delta", after - before}, {"changes", changes}};
}

}  // namespace tavro::diagnostics
