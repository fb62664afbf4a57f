#pragma once

#include "base/json.h"
#include "scan/scan_record.h"

// The records as the page, the history and the report read them; key order is part of the form.
namespace tavro::scan {

OrderedJson to_json(const DiskRecord& disk);
OrderedJson to_json(const TempItem& item);
OrderedJson to_json(const StartupEntry& entry);
OrderedJson to_json(const ProcessEntry& process);
OrderedJson to_json(const DuplicateGroup& group);
OrderedJson to_json(const ScanRecord& record);
OrderedJson to_json(const SystemInfo& info);
OrderedJson to_json(const DeletionResult& result);

}  // namespace tavro::scan
