/*
 * Builds the chat replies that depend on a language, a count, a size or a page id, along with the
 * long command list. Callers pass figures in and get back an owned string, so nothing here keeps
 * state or needs a call order. The language is compared with exactly "ja", and any other value
 * gets English. Two constant tables feed the command list and the page titles.
 */
#include "assistant/chat_texts.h"

#include <array>
#include <utility>

namespace tavro::assistant::chat_text {

namespace {

// The size is written out, so it must change with the list. Too many lines will not compile, while
// too few leave empty entries that show up as blank lines at the end of the help.
constexpr std::array<std::string_view, 16> HELP_LINES = {
    "I can help with:",
    "• **Navigate** — \"go to storage\", \"open monitor\"",
    "• **Scan** — \"run full scan\", \"quick scan\", \"cancel scan\"",
    "• **Health** — \"how is my PC?\", \"disk space?\", \"check RAM\", \"check CPU\", \"uptime\"",
    "• **Actions** — \"show insights\", \"run diagnostics\"",
    "• **Open apps** — \"open Edge\", \"open VS Code\", \"open Notepad\"",
    "• **Close apps** — \"close Chrome\", \"quit Notepad\"",
    "• **Find files** — \"find resume.docx\", \"find all PDFs\", \"search for budget\"",
    "• **Open a file** — \"open a PDF\", \"find any Excel file\"",
    "• **List folder** — \"list my Desktop\", \"show files in Documents\"",
    "• **System** — \"show system info\", \"list running processes\", \"show my IP\"",
    "• **Recent** — \"show recently modified files\"",
    "• **Explain issues** — \"explain issue 1\", \"why is my disk space low?\"",
    "• **Can my PC run?** — \"can my pc run valorant\", \"will cyberpunk work on my laptop\", \"specs for fortnite\"",
    "• **Multi-step** — \"close Notepad, then open Calculator, then find my resume\"",
    "• **General** — ask anything about your PC health",
};

// Left is the id looked up, right the title shown. The size must match the number of rows here
// too, or an empty id would match an empty page.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> PAGE_NAMES = {{
    {"overview", "Dashboard"},
    {"storage", "Storage"},
    {"monitor", "Monitor"},
    {"startup", "Startup"},
    {"insights", "Insights"},
    {"organize", "Organizer"},
    {"events", "Events"},
    {"privacy", "Privacy & Security"},
    {"troubleshoot", "Troubleshoot"},
    {"history", "History"},
    {"settings", "Settings"},
    {"assistant", "Assistant"},
}};

}  // namespace

std::string help_text() {
  std::string out;
  for (std::string_view line : HELP_LINES) {
    // The break goes before every line but the first, so the text neither starts nor ends with
    // one.
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

std::string offline_text(std::string_view lang) {
  if (lang == "ja")
    return "うまく理解できませんでした。「ディスク」「CPU」「スキャン」「ヘルプ」などとどうぞ。\n\n"
           "_(Ollama AIがオフラインです。自由な質問には `ollama run qwen2.5:3b` が必要です)_";
  return "I didn't quite understand that. Try: \"disk space\", \"cpu usage\", \"run a scan\", \"show insights\", or "
         "type **help** for the full command list.\n\n"
         "_(Ollama AI is offline — free-form questions need `ollama run qwen2.5:3b`)_";
}

std::string shown_in_folder(std::string_view ext) {
  // The extension is copied into a string because a string_view does not join with + here. It
  // appears exactly as passed, with or without its dot.
  return "That file type (" + std::string(ext) + ") can't be opened from chat — showed it in the file manager instead.";
}

// Count and size arrive as finished text and are inserted unchanged, so any formatting is up to
// the caller.
std::string recycle_bin_text(std::string_view lang, const std::string& items, const std::string& size) {
  if (lang == "ja") return "ごみ箱: " + items + " 個の項目、" + size + "。";
  return "Recycle Bin: " + items + " item(s), " + size + ".";
}

std::string empty_bin_question(std::string_view lang, const std::string& items, const std::string& size) {
  if (lang == "ja") return "ごみ箱の " + items + " 個の項目（" + size + "）を完全に削除しますか？この操作は元に戻せません。";
  return "Permanently delete " + items + " item(s) (" + size + ") from the Recycle Bin? This cannot be undone.";
}

// For 40 found and 20 listed this reads "Found **40** file(s) of 10 MB or more. The largest 20:".
// The size limit is fixed wording, not a parameter.
std::string large_files_header(std::string_view lang, std::size_t total, std::size_t shown) {
  const std::string t = std::to_string(total), n = std::to_string(shown);
  if (lang == "ja") return "10 MB 以上のファイルが **" + t + "** 件見つかりました。大きい順に " + n + " 件:";
  return "Found **" + t + "** file(s) of 10 MB or more. The largest " + n + ":";
}

// Unlike the large-file header, the limit is a parameter, so 180 and 365 days both read correctly.
// "Largest" relies on the caller's list being sorted by size.
std::string old_files_header(std::string_view lang, std::size_t total, std::size_t shown, int days) {
  const std::string t = std::to_string(total), n = std::to_string(shown), d = std::to_string(days);
  if (lang == "ja") return d + " 日以上変更されていないファイルが **" + t + "** 件見つかりました。大きい順に " + n + " 件:";
  return "Found **" + t + "** file(s) not changed in " + d + " days. The largest " + n + ":";
}

std::string no_old_files(std::string_view lang, int days) {
  if (lang == "ja") return std::to_string(days) + " 日以上変更されていないファイルは見つかりませんでした。";
  return "No files older than " + std::to_string(days) + " days found in your home folders.";
}

std::string page_name(std::string_view page) {
  // A linear search is enough for a table this small. The result is a copy, so it does not depend
  // on how long the argument lives.
  for (const auto& [id, name] : PAGE_NAMES)
    if (id == page) return std::string(name);
  return std::string(page);
}

}  // namespace tavro::assistant::chat_text
