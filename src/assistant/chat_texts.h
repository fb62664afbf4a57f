/*
 * Holds the wording of the chat in one place, so that handlers pick a reply by name instead of
 * carrying literals. Fixed sentences are compile-time views of string literals, which stay valid
 * for the whole run and can be kept or passed freely. Sentences that vary are functions returning
 * their own string. The double asterisks and backticks in some texts are Markdown marks, so the
 * place that shows them has to render it.
 */
#pragma once

#include <string>
#include <string_view>

// The chat's fixed replies. Texts with figures are built where they are used.
namespace tavro::assistant::chat_text {

// Being inline, these constants have one definition across all the sources that include the
// header.
inline constexpr std::string_view EMPTY_MESSAGE = "Please type a message.";
// The trash and file-finder handlers answer with this when the desktop function they need is not
// set.
inline constexpr std::string_view NOT_AVAILABLE = "This isn't available yet.";

inline constexpr std::string_view INSIGHTS = "Opening Insights and loading suggestions…";
inline constexpr std::string_view DIAGNOSE = "Opening Troubleshoot and running diagnostics…";
// Points the user to the page where deletion is confirmed; the sentence does not announce that
// anything was deleted.
inline constexpr std::string_view CLEANUP = "Navigate to Storage → Clean Up to review and confirm file deletion.";
inline constexpr std::string_view MINIMIZED = "Window minimized.";
inline constexpr std::string_view NO_WINDOW_TO_MINIMIZE =
    "Tavro is running in your browser here, so there is no app window to minimize.";
// The scan replies cover both refusals, one already running and none to cancel, as well as the
// normal starts and the cancellation.
inline constexpr std::string_view SCAN_RUNNING = "A scan is already running.";
inline constexpr std::string_view QUICK_SCAN = "Starting quick scan…";
inline constexpr std::string_view FULL_SCAN = "Starting full scan…";
inline constexpr std::string_view NO_SCAN_RUNNING = "No scan is currently running.";
inline constexpr std::string_view SCAN_CANCELLED = "Scan cancelled.";
// The texts from here to the startup one stand in for a missing reading and mostly name the step
// that would supply it.
inline constexpr std::string_view NO_SCAN_DATA = "No scan data yet — run a scan first.";
inline constexpr std::string_view NO_DISK_DATA = "Run a scan to get disk info.";
inline constexpr std::string_view NO_RAM_DATA = "Monitor data not available yet — visit the Performance page.";
inline constexpr std::string_view NO_CPU_DATA = "CPU data unavailable — visit the Monitor page.";
inline constexpr std::string_view NO_UPTIME = "Uptime data unavailable.";
inline constexpr std::string_view NO_ISSUES_DATA = "Run a scan to see issues.";
inline constexpr std::string_view NO_STARTUP_DATA = "Run a scan to see startup apps.";
// The quoted phrases teach the user what to type, so they should stay phrases the chat
// understands. The same goes for the other quoted examples below.
inline constexpr std::string_view REMEMBER_WHAT =
    "I didn't catch what to remember. Try: \"remember that I play Valorant\".";
inline constexpr std::string_view NO_MEMORIES =
    "I don't have any memories yet. Tell me something with \"remember that …\".";
inline constexpr std::string_view MEMORIES_HEADER = "Here's what I remember about you:";
inline constexpr std::string_view FORGET_WHAT = "I didn't catch what to forget. Try: \"forget that I play Valorant\".";
inline constexpr std::string_view NO_SYSINFO = "Could not retrieve system info.";
inline constexpr std::string_view NO_PROCESSES = "No matching processes found.";

// Greetings are a pair of constants, so the caller chooses the language, unlike the functions
// below that take it as an argument.
inline constexpr std::string_view GREETING_EN =
    "Hey! I'm Tavro — your PC health assistant. Type **help** to see what I can do, or try: \"disk space\", "
    "\"cpu usage\", \"run a scan\".";
inline constexpr std::string_view GREETING_JA =
    "こんにちは！Tavroです。**help**と入力するとできることが確認できます。「スキャン」「ディスク」「CPU」などとどうぞ。";

// The sixteen lines of the command list, joined by line breaks.
std::string help_text();

// Separate from the healthy reply that follows: no scan at all must not read as a scan without
// issues.
inline constexpr std::string_view EXPLAIN_NO_SCAN = "No scan data yet — run a scan first, then ask me to explain an issue.";
inline constexpr std::string_view EXPLAIN_HEALTHY = "No issues found in the last scan — your PC looks healthy!";
// These lines ending in an ellipsis tell the user that work is under way; they are not results.
inline constexpr std::string_view EXPLAINING = "Explaining…";
inline constexpr std::string_view CHECKING = "Checking…";
inline constexpr std::string_view BRIEFING = "Pulling your morning briefing…";
inline constexpr std::string_view TRIAGING = "Checking the event log for correlated entries…";
inline constexpr std::string_view THINKING = "Thinking…";
// The same command and model name appear in both languages of offline_text, so change them
// together.
inline constexpr std::string_view MODEL_MISSING = "Ollama is not available. Start it with: ollama run qwen2.5:3b";

std::string offline_text(std::string_view lang);

// Guarded opening. The desktop's file manager stands where the Windows texts name Explorer.
inline constexpr std::string_view RESTRICTED = "Access to that path is restricted.";
// Says "file manager" rather than a product name, so the sentence fits any desktop.
inline constexpr std::string_view OPENED_FOLDER = "Opened folder in the file manager.";
inline constexpr std::string_view OPENED = "Opened.";
inline constexpr std::string_view PATH_NOT_FOUND = "Path not found.";
std::string shown_in_folder(std::string_view ext);

// The trash and the file finders; the Japanese forms are used when the chat answers in Japanese.
inline constexpr std::string_view BIN_ALREADY_EMPTY_JA = "ごみ箱はすでに空です。";
// The 10 MB here, in its Japanese twin and in large_files_header must agree with the minimum size
// the handler asks for.
inline constexpr std::string_view NO_LARGE_FILES = "No files of 10 MB or more found in your home folders.";
inline constexpr std::string_view NO_LARGE_FILES_JA = "ホームフォルダーに 10 MB 以上のファイルは見つかりませんでした。";
// Items and size are strings because the handler turns JSON values into text first, whether they
// came as numbers or strings.
std::string recycle_bin_text(std::string_view lang, const std::string& items, const std::string& size);
std::string empty_bin_question(std::string_view lang, const std::string& items, const std::string& size);
// Total is how many files matched and shown is how many are listed, so total may be the larger.
std::string large_files_header(std::string_view lang, std::size_t total, std::size_t shown);
std::string old_files_header(std::string_view lang, std::size_t total, std::size_t shown, int days);
// Takes the days so that the empty answer names the same period as the search.
std::string no_old_files(std::string_view lang, int days);

// "overview" → "Dashboard"; an unknown page is named by itself.
std::string page_name(std::string_view page);

}  // namespace tavro::assistant::chat_text
