// File searches, folder listings and the read-only system queries.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>

#include "assistant/chat_dispatcher.h"
#include "assistant/chat_reply.h"
#include "assistant/chat_texts.h"
#include "assistant/intents_text.h"
#include "assistant/regex.h"
#include "base/text.h"
#include "scan/scan_outcome.h"

namespace tavro::assistant {

namespace {

namespace fs = std::filesystem;

// Text of capture group i, or an empty string when nothing matched, the pattern has no such group,
// or the group took no part in the match. A caller that must tell an absent group from an empty
// one looks at the match itself, as sys_search does for its folder.
std::string group(const std::optional<std::vector<std::optional<std::string_view>>>& m, std::size_t i) {
  if (!m || i >= m->size() || !(*m)[i]) return {};
  return std::string(*(*m)[i]);
}

// Removes one leading filler word followed by white space.
std::string drop_leading(const Regex& filler, std::string text) {
  // The patterns passed here are anchored at the start, so the match begins at byte 0 and its
  // length is what to erase. One word goes per call: "the my notes" becomes "my notes".
  if (auto m = filler.find(text)) text.erase(0, (*m)[0]->size());
  return std::string(trim(text));
}

// The longest look-back of "recent files": a hundred years.
constexpr long long MAX_RECENT_DAYS = 36500;

// A run of decimal digits, ASCII or full-width ("３０"); absent when it holds other digits or is
// too long for a number.
std::optional<long long> read_digits(std::string_view digits) {
  long long n = 0;
  for (std::size_t i = 0; i < digits.size();) {
    // Stays -1 until one of the two digit forms is recognised; the index moves by the byte length
    // of that form.
    int d = -1;
    if (digits[i] >= '0' && digits[i] <= '9') {
      d = digits[i] - '0';
      i += 1;
    } else if (digits.substr(i, 2) == "\xEF\xBC" && i + 2 < digits.size() &&
               static_cast<unsigned char>(digits[i + 2]) >= 0x90 && static_cast<unsigned char>(digits[i + 2]) <= 0x99) {
      // Full-width digits are the UTF-8 bytes EF BC 90 to EF BC 99, so the third byte less 0x90 is
      // the value: EF BC 93 gives 3.
      d = static_cast<unsigned char>(digits[i + 2]) - 0x90;
      i += 3;
    } else {
      return std::nullopt;
    }
    // Tested before multiplying, because signed overflow is undefined. With n at
    // 922337203685477580 a further 7 still fits and an 8 is refused.
    if (n > (std::numeric_limits<long long>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// A path that ends in a slash has no file name and gives an empty string.
std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

// Cuts at the last dot: "archive.tar.gz" gives "archive.tar", and ".profile" gives an empty stem.
std::string stem_of(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// A listing entry: "📁 name" or "📄 name  12 KB" (the size part may be missing).
Json listing_item(const std::string& folder, const std::string& entry) {
  static const std::string FOLDER_MARK = "📁 ", FILE_MARK = "📄 ";
  std::string name = entry;
  // An entry with neither mark keeps its whole text as the name and counts as a file.
  std::string kind = "file";
  if (starts_with(entry, FOLDER_MARK)) {
    name = entry.substr(FOLDER_MARK.size());
    kind = "folder";
  } else if (starts_with(entry, FILE_MARK)) {
    name = entry.substr(FILE_MARK.size());
    // Two spaces and the end anchor are required, so a file really named "limit 12 KB" with one
    // space keeps its full name, and the joined path still points to it.
    static const Regex size_part("  \\d+ KB$");
    if (auto m = size_part.find(name)) name.erase(name.size() - (*m)[0]->size());
  }
  return Json{{"path", (fs::path(folder) / name).string()}, {"name", name}, {"kind", kind}};
}

}  // namespace

// Opens a hit straight away when the choice is clear: a lone result, or the one result whose name
// or stem equals the query. In other cases the results become the last list, so that
// ordinal_followup can open one by number.
Json ChatDispatcher::open_file(const std::string& low) {
  // The longest verb stands first in the alternation. With "find" ahead of it, "find and open
  // report" would search for "and open report" instead of "report".
  static const Regex verb("(?:find\\s+and\\s+open|open|find)\\s+(.*)");
  static const Regex filler("^(?:my|a|an|the)\\s+");
  const std::string trimmed(trim(low));
  const auto m = verb.find(trimmed);
  std::string q = m ? std::string(trim(group(m, 1))) : trimmed;
  q = drop_leading(filler, q);

  const Json r = services_.queries.search_files(q);
  // A failed search is treated like an empty one, so the user gets the "no file matching" reply.
  const Json results = r.contains("error") ? Json::array() : r.value("results", Json::array());
  if (results.empty()) return info_reply("No file matching **" + q + "** found. Try a different name or extension.");

  const Json* single = results.size() == 1 ? &results[0] : nullptr;
  if (!single) {
    const Json* exact = nullptr;
    // Counted rather than stopping at the first hit: two folders may hold a file of the same name,
    // and then the user has to choose. The query is already lower case, so only the item's name
    // needs folding.
    int exact_count = 0;
    for (const Json& item : results) {
      const std::string name = unicode_lower(item.value("name", ""));
      if (name == q || stem_of(name) == q) {
        exact = &item;
        ++exact_count;
      }
    }
    if (exact_count == 1) single = exact;
  }
  if (single) {
    const std::string path = single->value("path", "");
    if (auto failed = open_failed(path)) {
      // With a lone result the failure is the answer. When an exact match among several fails to
      // open, control falls through to the list so that another can be picked.
      if (results.size() == 1) return error_reply(*failed);
    } else {
      set_items(Json::array({*single}));
      return info_reply("Opened **" + base_name(path) + "**.");
    }
  }
  // The full list is stored although ten entries at most are sent. With 25 results "open 12"
  // therefore still works, and the header states 25.
  set_items(results);
  Json first = Json::array();
  for (std::size_t i = 0; i < results.size() && i < 10; ++i) first.push_back(results[i]);
  return _file_results_response("Found **" + std::to_string(results.size()) + "** file(s) matching **" + q +
                                    "**. Say \"open the first\" to open one:",
                                first);
}

// The phrases are matched without regard to case on the message as typed: the query is
// lower-cased, but a folder keeps its case, since file names here are case-sensitive.
Json ChatDispatcher::sys_search(const std::string& message) {
  // The first group is lazy so that the optional folder part gets its chance; a greedy one would
  // swallow the whole rest. The split falls at the first " in ": "find notes in work in Projects"
  // searches for "notes" in "work in Projects".
  static const Regex verb("(?:find|search\\s+for|locate|where\\s+is)\\s+(.+?)(?:\\s+in\\s+(.+))?$");
  static const Regex filler("^(?:my|a|an|the|for|some|any)\\s+");
  const std::string trimmed(trim(message));
  const auto m = verb.find(trimmed);
  std::string q = unicode_lower(m ? std::string(trim(group(m, 1))) : trimmed);
  std::optional<std::string> folder;
  // Without an "in" part the folder stays absent. Using group() alone would turn that into an
  // empty string, a different argument for search_files.
  if (m && m->size() > 2 && (*m)[2]) folder = std::string(trim(group(m, 2)));
  q = drop_leading(filler, q);

  const Json r = services_.queries.search_files(q, folder);
  if (r.contains("error")) return error_reply(json_text(r["error"]));
  const Json results = r.value("results", Json::array());
  const std::string query = json_text(r.value("query", Json(q)));
  if (results.empty())
    return info_reply("No files matching **" + query + "** found in `" + json_text(r.value("root", Json(""))) + "`.");
  set_items(results);
  const std::string note = r.value("truncated", false) ? "  _(showing first 25 — results truncated)_" : "";
  return _file_results_response(
      "Found **" + std::to_string(results.size()) + "** result(s) for **" + query + "**:" + note, results);
}

// As typed, like the search's folder: "list Projects" lists the folder "Projects".
Json ChatDispatcher::sys_list(const std::string& message) {
  static const Regex verb(
      "(?:list|show|what.s\\s+in)\\s+(?:my\\s+)?(?:(?:file|files)\\s+in\\s+|(?:content|contents)\\s+of\\s+)?(.*)");
  static const Regex filler("^(?:the|a|an|my)\\s+");
  const std::string trimmed(trim(message));
  const auto m = verb.find(trimmed);
  // A bare "list" does not match, since trimming took away the white space the pattern needs after
  // the verb, and so it lists "home" too.
  std::string hint = m ? group(m, 1) : "home";
  hint = drop_leading(filler, hint);

  const Json r = services_.queries.list_directory(hint);
  if (r.contains("error")) return error_reply(json_text(r["error"]));
  const std::string path = json_text(r.value("path", Json("")));
  Json items = Json::array();
  for (const Json& entry : r.value("entries", Json::array())) {
    const std::string text = json_text(entry);
    // Entries that begin with an ellipsis become no item, so they take no number in a follow-up
    // such as "open the third" and are not counted in the header.
    if (starts_with(text, "…")) continue;
    items.push_back(listing_item(path, text));
  }
  // Returns before set_items, so an empty folder leaves the previous list available to follow-ups.
  if (items.empty()) return info_reply("`" + path + "` is empty.");
  set_items(items);
  return _file_results_response("**" + path + "** — " + std::to_string(items.size()) + " item(s)", items);
}

// Looks back seven days unless the message gives a count, as in "changed in the last 3 days".
Json ChatDispatcher::sys_recent(const std::string& low) {
  static const Regex days_re("(\\d+)\\s+(?:day|days)");
  int days = 7;
  std::string note;
  if (auto m = days_re.find(low)) {
    const std::string typed = group(m, 1);
    // Absent for digits read_digits cannot convert, which then count as too large. "40000 days"
    // and a number of thirty digits both search 36500 days, and the limit also makes the cast to
    // int lossless.
    const std::optional<long long> asked = read_digits(typed);
    // A look-back past the longest one is clamped, and the reply says so.
    days = static_cast<int>(std::min<long long>(asked.value_or(MAX_RECENT_DAYS), MAX_RECENT_DAYS));
    if (!asked || *asked > MAX_RECENT_DAYS)
      note = "  _(" + typed + " days is out of range — used " + std::to_string(days) + ")_";
  }
  const Json r = services_.queries.get_recent_files(std::nullopt, days);
  if (r.contains("error")) return error_reply(json_text(r["error"]));
  const Json paths = r.value("results", Json::array());
  if (paths.empty()) return info_reply("No files modified in the last " + std::to_string(days) + " day(s)." + note);
  Json items = Json::array();
  // These results are bare paths, so the items are built here with the path, name and kind that
  // the follow-ups read.
  for (const Json& p : paths) {
    const std::string path = json_text(p);
    items.push_back(Json{{"path", path}, {"name", base_name(path)}, {"kind", "file"}});
  }
  set_items(items);
  return _file_results_response("**" + std::to_string(items.size()) + "** file(s) modified in the last " +
                                    std::to_string(days) + " day(s):" + note,
                                items);
}

// "processes named chrome" passes "chrome" as the filter; without such wording the filter is
// empty. The stored file list is not touched, so "open the first" still refers to the last files
// shown.
Json ChatDispatcher::sys_processes(const std::string& low) const {
  static const Regex named("(?:name|named|call|called|like)\\s+(\\w+)");
  const auto m = named.find(low);
  const Json r = services_.queries.get_running_processes(m ? group(m, 1) : "");
  const Json procs = r.value("processes", Json::array());
  if (procs.empty()) return info_reply(chat_text::NO_PROCESSES);
  std::string out = "**Running processes** (" + std::to_string(procs.size()) + " shown):";
  for (const Json& p : procs)
    append_line(out, "`" + json_text(p.value("name", Json(""))) + "` (PID " + json_text(p.value("pid", Json(""))) +
                         ", " + json_text(p.value("mem", Json(""))) + ")");
  return data_reply(out);
}

Json ChatDispatcher::sys_network() const {
  const Json r = services_.queries.get_network_info();
  const Json lines = r.value("ipv4", Json::array());
  if (!lines.empty()) {
    std::string out = "**Network (IPv4)**:";
    for (const Json& line : lines) append_line(out, json_text(line));
    return data_reply(out);
  }
  // With no IPv4 lines to show, the raw text stands in, cut to 800 characters and fenced so that
  // its layout survives.
  return data_reply("```\n" + scan::first_chars(json_text(r.value("raw", Json(""))), 800) + "\n```");
}

Json ChatDispatcher::sys_sysinfo() const {
  const Json r = services_.queries.get_system_info();
  const Json info = r.value("info", Json::object());
  if (info.empty()) return error_reply(chat_text::NO_SYSINFO);
  std::string out;
  for (const auto& [key, value] : info.items()) {
    // The line break goes before an entry, not after it, so the text neither starts nor ends with
    // an empty line.
    if (!out.empty()) out += '\n';
    out += "**" + key + "**: " + json_text(value);
  }
  return data_reply(out);
}

Json ChatDispatcher::sys_env() const {
  const Json r = services_.queries.get_env_info();
  std::string out = "**Environment**:";
  for (const auto& [name, value] : r.items()) {
    const std::string text = json_text(value);
    // Variables with an empty value are left out instead of showing as empty code marks.
    if (!text.empty()) append_line(out, "**" + name + "**: `" + text + "`");
  }
  return data_reply(out);
}

// Routes an intent to its handler and returns nothing for one it does not handle. Search and
// listing get the text as typed because they carry folder names; the others get the lower-cased
// text, which their patterns are written for.
std::optional<Json> ChatDispatcher::file_handler(const std::string& intent, const std::string& message) {
  const std::string low = unicode_lower(message);
  // The phrases match text as the lower-casing sees it: broken UTF-8 decoded the same way.
  const std::string typed = is_valid_utf8(message) ? message : decode_utf8_lossy(message);
  if (intent == "open_file") return open_file(low);
  if (intent == "sys_search") return sys_search(typed);
  if (intent == "sys_list") return sys_list(typed);
  if (intent == "sys_recent") return sys_recent(low);
  if (intent == "sys_processes") return sys_processes(low);
  if (intent == "sys_network") return sys_network();
  if (intent == "sys_sysinfo") return sys_sysinfo();
  if (intent == "sys_env") return sys_env();
  return std::nullopt;
}

}  // namespace tavro::assistant
