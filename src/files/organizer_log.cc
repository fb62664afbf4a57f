/*
 * Keeps a JSON array of entries on disk and renders it as a Markdown index. read_log turns a
 * missing or malformed file into a kind the caller can test, instead of an exception from the
 * parser. append_entry_text edits the text without parsing it, so it depends on the exact layout
 * write_log produces.
 */
#include "files/organizer_log.h"

#include <map>
#include <system_error>
#include <vector>

#include "base/file_text.h"
#include "platform/file_moves.h"

namespace tavro::files {

namespace fs = std::filesystem;

namespace {

// A missing key and a value of another type both give empty text, so render_index needs no checks
// of its own for text fields.
std::string text_or_empty(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

LogState read_log(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  const auto text = read_file_text(path);
  if (!text) return {LogState::unreadable, Json::array(), "cannot open " + path.filename().string()};
  try {
    Json parsed = Json::parse(*text);
    if (!parsed.is_array()) return {LogState::not_array, Json::array(), {}};
    return {LogState::ok, std::move(parsed), {}};
  } catch (const std::exception& e) {
    return {LogState::unreadable, Json::array(), e.what()};
  }
}

Result<void> write_log(const fs::path& path, const Json& entries) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  return platform::replace_file(path, to_json_text(entries, 2));
}

std::string append_entry_text(const std::string& text, const Json& entry) {
  // Nested brackets are indented and line breaks inside JSON strings are escaped, so the last
  // "\n]" closes the outer array. An empty array is written as "[]", has no such match and gives
  // way to a fresh one-entry array.
  const auto end = text.rfind("\n]");
  if (end == std::string::npos) return to_json_text(Json::array({entry}), 2);
  std::string out = text.substr(0, end) + ",\n  ";
  for (const char c : to_json_text(entry, 2)) {
    out.push_back(c);
    // The entry is rendered from column zero, so its later lines move in by two blanks to sit
    // inside the array.
    if (c == '\n') out += "  ";
  }
  return out + "\n]";
}

std::string render_index(const Json& entries, const LocalTime& now) {
  // Category name -> its move lines, in log order; std::map orders the names by code point.
  std::map<std::string, std::vector<std::string>> groups;
  for (const Json& entry : entries) {
    if (!entry.is_object()) continue;
    std::string category = text_or_empty(entry, "category");
    if (category.empty()) category = "Other";
    auto& lines = groups[category];
    const std::string date = text_or_empty(entry, "timestamp").substr(0, 10);
    const auto moves = entry.find("moves");
    if (moves == entry.end() || !moves->is_array()) continue;
    for (const Json& move : *moves) {
      if (!move.is_object()) continue;
      const fs::path parent = fs::path(text_or_empty(move, "from")).parent_path();
      std::string source = parent.filename().string();
      // The parent of "/a.txt" is "/", which has no file name, so the whole parent is shown.
      if (source.empty()) source = parent.string();
      lines.push_back("- " + text_or_empty(move, "name") + "  \u2190 " + source + "  (" + date + ")");
    }
  }
  std::string out = "# File Organization Index\nLast updated: " + format_datetime_minutes(now) +
                    "\n\nFiles moved by Tavro organizer, grouped by category.\n";
  for (const auto& [category, lines] : groups) {
    out += "\n## " + category + "/\n";
    for (const std::string& line : lines) out += line + "\n";
  }
  return out;
}

}  // namespace tavro::files
