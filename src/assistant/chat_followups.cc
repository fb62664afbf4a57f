// Follow-ups on the last file list, and "open a <type>" requests.
#include <array>
#include <charconv>
#include <filesystem>
#include <string>

#include "assistant/chat_dispatcher.h"
#include "assistant/chat_reply.h"
#include "assistant/chat_texts.h"
#include "assistant/intents_text.h"
#include "assistant/regex.h"
#include "base/text.h"

namespace tavro::assistant {

namespace {

namespace fs = std::filesystem;

struct Ordinal {
  std::string_view word;
  int number;
};
constexpr std::array<Ordinal, 20> ORDINALS = {{
    {"first", 1}, {"1st", 1},   {"second", 2},  {"2nd", 2},   {"third", 3},  {"3rd", 3},   {"fourth", 4},
    {"4th", 4},   {"fifth", 5}, {"5th", 5},     {"sixth", 6}, {"6th", 6},    {"seventh", 7}, {"7th", 7},
    {"eighth", 8}, {"8th", 8},  {"ninth", 9},   {"9th", 9},   {"tenth", 10}, {"10th", 10},
}};

// One pattern, so that the leftmost "open ..." wins; at one place the ordinal words are tried in
// table order before a run of digits. No word boundary follows the ordinal: "open secondary.txt"
// selects item 2, "open 7zip" item 7.
const Regex& ordinal_pattern() {
  static const Regex pattern = [] {
    std::string words;
    for (const Ordinal& o : ORDINALS) words += std::string(o.word) + "|";
    return Regex("open\\s+(?:the\\s+)?(" + words + "\\d+)(?:st|nd|rd|th)?\\s*(?:result|one|file|folder)?");
  }();
  return pattern;
}

// The selected item: its number (1-based) when it can be read, and the number as typed.
struct Selection {
  std::optional<long long> number;  // absent: digits that do not convert, or too many of them
  std::string typed;
};

// Absent when the message is no ordinal follow-up.
std::optional<Selection> selected_number(const std::string& low) {
  const auto m = ordinal_pattern().find(low);
  if (!m) return std::nullopt;
  const std::string_view ord = *(*m)[1];
  for (const Ordinal& o : ORDINALS)
    if (o.word == ord) return Selection{o.number, std::to_string(o.number)};
  // \d takes digits of every script ("２"), which from_chars cannot read.
  long long n = 0;
  const auto [end, ec] = std::from_chars(ord.data(), ord.data() + ord.size(), n);
  if (ec != std::errc{} || end != ord.data() + ord.size()) return Selection{std::nullopt, std::string(ord)};
  return Selection{n, std::string(ord)};
}

std::string folder_or_file(const Json& item) { return item.value("kind", "") == "folder" ? "folder" : "file"; }

std::string lower_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return unicode_lower(name.substr(dot));
}

}  // namespace

std::optional<std::string> ChatDispatcher::open_failed(const std::string& path) const {
  if (!services_.open_path) return std::string(chat_text::NOT_AVAILABLE);
  const Json result = services_.open_path(path);
  if (result.value("ok", false)) return std::nullopt;
  return result.value("msg", std::string("Could not open that."));
}

std::optional<Json> ChatDispatcher::ordinal_followup(const std::string& low) {
  const Json items = last_search_items();
  if (items.empty()) return std::nullopt;
  const auto selection = selected_number(low);
  if (!selection) return std::nullopt;
  const long long count = static_cast<long long>(items.size());
  const std::optional<long long> number = selection->number;
  if (!number || *number < 1 || *number > count)
    return error_reply("No result #" + (number ? std::to_string(*number) : selection->typed) + " — last search returned " + std::to_string(count) +
                       " item(s).");
  const Json& item = items[static_cast<std::size_t>(*number - 1)];
  const std::string path = item.value("path", "");
  if (auto failed = open_failed(path)) return error_reply(*failed);
  return info_reply("Opened " + folder_or_file(item) + " **" + fs::path(path).filename().string() + "**.");
}

std::optional<Json> ChatDispatcher::extension_filter(const std::string& low) {
  static const Regex filter("(?:show only|filter|filter to|only show)\\s+[*.]?(\\w+)\\s*(?:file|files)?");
  const Json items = last_search_items();
  if (items.empty()) return std::nullopt;
  const auto m = filter.find(low);
  if (!m) return std::nullopt;
  std::string word(*(*m)[1]);
  word.erase(0, word.find_first_not_of('.'));
  const std::string ext = "." + unicode_lower(word);

  Json kept = Json::array();
  for (const Json& item : items)
    if (lower_extension(item.value("name", "")) == ext) kept.push_back(item);
  if (kept.empty()) return info_reply("No " + ext + " files in the last results.");
  const std::string header = "Filtered to " + std::to_string(kept.size()) + " **" + ext + "** file(s):";
  set_items(kept);
  return _file_results_response(header, kept);
}

std::optional<Json> ChatDispatcher::random_pick(const std::string& low) {
  static const Regex pick(
      "\\b(?:open|find|show|get)\\s+(?:a|an|any|one|random)\\s+(\\w+(?:\\s+\\w+)?)\\s*(?:file|document|folder)?$");
  const auto m = pick.find(low);
  if (!m) return std::nullopt;
  const Json found = services_.queries.search_files(*(*m)[1]);
  if (found.contains("error") || !found.contains("results") || found["results"].empty()) return std::nullopt;

  const Json& results = found["results"];
  // Uniform over the results: a 64-bit draw reduced without a visible bias for lists this short.
  unsigned char bytes[8];
  services_.random.fill(bytes, sizeof bytes);
  std::uint64_t draw = 0;
  for (unsigned char b : bytes) draw = (draw << 8) | b;
  const Json item = results[static_cast<std::size_t>(draw % results.size())];
  set_items(Json::array({item}));

  if (auto failed = open_failed(item.value("path", ""))) return error_reply(*failed);
  return info_reply("Opened " + folder_or_file(item) + " **" + item.value("name", "") + "** (randomly selected from " +
                    std::to_string(results.size()) + " match(es)).");
}

}  // namespace tavro::assistant
