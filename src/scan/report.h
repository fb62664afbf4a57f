#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/scan_record.h"

// The bilingual health report of one scan: a single self-contained HTML page (inline style and
// script, no outside requests) that reads offline in any browser and in the main window.
namespace tavro::scan::report {

// The whole page, UTF-8. Every value taken from the record is HTML-escaped.
std::string generate(const ScanRecord& record);

// Fragments of the page, each HTML.
std::string build_perf_cards(const ScanRecord& record);
std::string build_temp_rows(const std::vector<TempItem>& items);
std::string build_dupe_rows(const std::vector<DuplicateGroup>& groups);
std::string build_startup_rows(const std::vector<StartupEntry>& entries);
std::string build_proc_rows(const std::vector<ProcessEntry>& processes, std::int64_t total_ram_gb);

}  // namespace tavro::scan::report
