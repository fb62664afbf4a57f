#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"
#include "scan/scan_record.h"

namespace tavro::scan {

// 100 - 20 x issues, at least 0.
int score_for_issues(int issues);

struct ScoreLabel {
  const char* en;
  const char* ja;
};
// The label of the score rounded down to a multiple of 20.
ScoreLabel score_label(int score);

// "Free=… | Temp=… | Dupes=… | Startup=… | Issues=…", the form the legacy history import reads.
std::string summary_line(const ScanRecord& record);

// Loose files in Downloads worth organizing: at least 15 regular files not starting with ".".
struct DownloadsCheck {
  std::int64_t file_count = 0;
  std::int64_t ext_count = 0;
  std::string folder;
};
std::optional<DownloadsCheck> downloads_check(const std::filesystem::path& downloads);

// The findings shown with a scan, each with the page that deals with it. drive_label stands
// where the texts name the system drive.
OrderedJson build_issue_details(const ScanRecord& record, const std::optional<DownloadsCheck>& downloads,
                                const std::string& drive_label);

struct PayloadInputs {
  std::string scan_id;
  std::filesystem::path report_path;
  int score = 0;
  std::int64_t duration_ms = 0;
  OrderedJson issue_details;
};
// The object pushed with onScanDone, keys in camel case.
OrderedJson build_payload(const ScanRecord& record, const PayloadInputs& in);

// Cuts a text after n characters (not bytes) of UTF-8.
std::string first_chars(const std::string& text, size_t n);

}  // namespace tavro::scan
