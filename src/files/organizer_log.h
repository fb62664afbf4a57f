#pragma once

#include <filesystem>
#include <string>

#include "base/json.h"
#include "base/local_time.h"
#include "base/result.h"

namespace tavro::files {

// A folder's organize log as read from its file: an array of batch and undo entries, oldest first.
struct LogState {
  enum Kind { missing, ok, unreadable, not_array } kind = missing;
  Json entries = Json::array();  // when ok
  std::string error;             // when unreadable
};

LogState read_log(const std::filesystem::path& path);
// Writes the whole array back (two-space indent, non-ASCII as it is), replacing the file at once.
Result<void> write_log(const std::filesystem::path& path, const Json& entries);

// The log's text with one more entry, exactly as write_log would write the longer array;
// `text` is what write_log wrote for a non-empty array.
std::string append_entry_text(const std::string& text, const Json& entry);

// The index file's text for the whole log as it stands.
std::string render_index(const Json& entries, const LocalTime& now);

}  // namespace tavro::files
