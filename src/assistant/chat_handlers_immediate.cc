// Handlers answered within the call: navigation, scans, figures, launching, memory.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "base/file_text.h"
#include "assistant/app_launcher.h"
#include "assistant/chat_dispatcher.h"
#include "assistant/chat_reply.h"
#include "assistant/chat_texts.h"
#include "assistant/intents.h"
#include "base/local_time.h"
#include "base/rounding.h"
#include "base/text.h"
#include "scan/scan_outcome.h"

namespace tavro::assistant {

namespace {

namespace fs = std::filesystem;

// The value rounded (ties to even) and written with exactly `decimals` decimals.
std::string fixed(double value, int decimals) {
  // Rounding happens before printing, so the tie rule is that of round_to; the format then
  // supplies the fixed number of decimals, 3.4 with two giving "3.40". Text longer than the buffer
  // would be cut, not written past its end.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, round_to(value, decimals));
  return buf;
}

// An ordinary chat reply with an extra "action" field beside the text.
Json action_reply(std::string_view content, std::string_view action) {
  Json r = chat_reply("action", content);
  r["action"] = std::string(action);
  return r;
}

// Builds on action_reply, so the reply holds the text, the action "navigate" and the page to show.
Json navigate(std::string_view content, std::string_view page) {
  Json r = action_reply(content, "navigate");
  r["page"] = std::string(page);
  return r;
}

// A key that is missing or holds something other than an array counts as 0, so an incomplete scan
// record still yields a figure.
std::size_t count_of(const Json& scan, const char* key) {
  const auto it = scan.find(key);
  return it != scan.end() && it->is_array() ? it->size() : 0;
}

// The requested folder word: the leftmost of these, the longer form where two start together.
constexpr std::array<std::string_view, 11> FOLDER_WORDS = {
    "documents", "document", "downloads", "download", "desktop", "pictures",
    "picture",   "videos",   "video",     "music",    "onedrive",
};

// Reduces the message to a singular key: "open downloads on the desktop" gives "download", because
// that word comes first. open_folder compares against these singular keys, so a word added to the
// table needs a case there as well.
std::optional<std::string> folder_key(const std::string& low) {
  std::size_t best = std::string::npos;
  std::string_view word;
  for (std::string_view w : FOLDER_WORDS) {
    const auto at = low.find(w);
    if (at == std::string::npos) continue;
    // npos is larger than any position, so the first hit is taken. On a tie the longer word wins,
    // as with "documents" over "document".
    if (at < best || (at == best && w.size() > word.size())) {
      best = at;
      word = w;
    }
  }
  if (word.empty()) return std::nullopt;
  std::string key(word);
  while (!key.empty() && key.back() == 's') key.pop_back();
  return key;
}

// The error_code overload makes an unreadable or missing path plain false instead of an exception.
bool is_dir(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

}  // namespace

// Takes two readings of running totals and reports the share of the time between them that was not
// idle. The call blocks for cpu_sample, 500 ms by default.
Json ChatDispatcher::query_cpu() const {
  const auto first = services_.metrics.read_cpu_times();
  if (!first) return info_reply(chat_text::NO_CPU_DATA);
  std::this_thread::sleep_for(services_.cpu_sample);
  const auto second = services_.metrics.read_cpu_times();
  if (!second) return info_reply(chat_text::NO_CPU_DATA);
  const auto total = second->total.total - first->total.total;
  const auto idle = second->total.idle - first->total.idle;
  // The readings themselves are compared because an unsigned difference would wrap to a huge
  // number instead of going negative. A zero total would divide by zero, and more idle time than
  // total time would give a load below zero.
  if (second->total.total < first->total.total || total == 0 || idle > total)
    return info_reply(chat_text::NO_CPU_DATA);
  // If the total grew by 1000 and idle by 750, the load is 25.0%.
  const double load = 100.0 * static_cast<double>(total - idle) / static_cast<double>(total);
  std::string freq;
  // The clock speed is an extra: when it is absent or zero the reply leaves it out. A reading of
  // 3400 MHz appears as " @ 3.40 GHz".
  if (const auto f = services_.metrics.read_cpu_frequency(); f && f->current_mhz > 0)
    freq = " @ " + fixed(f->current_mhz / 1000.0, 2) + " GHz";
  return data_reply("CPU: " + fixed(load, 1) + "% used" + freq + ".");
}

Json ChatDispatcher::query_ram() const {
  // Starts out as a failure, so that an exception from the read below leaves it that way and ends
  // in the same "no data" reply as an ordinary failed read.
  Result<platform::MemoryStatus> mem = fail("unread");
  try {
    mem = services_.metrics.read_memory();
  } catch (...) {
  }
  if (!mem || mem->total_bytes == 0) return info_reply(chat_text::NO_RAM_DATA);
  // Sizes are divided by 2^30: 8589934592 of 17179869184 bytes reads "8.0 / 16 GB". The percentage
  // is taken from the reading, not worked out from these two.
  constexpr double GIB = 1073741824.0;
  return data_reply("RAM: " + fixed(mem->load_pct, 0) + "% used (" + fixed(double(mem->used_bytes) / GIB, 1) + " / " +
                    fixed(double(mem->total_bytes) / GIB, 0) + " GB).");
}

Json ChatDispatcher::query_uptime() const {
  const auto boot = services_.process_stats.read_boot_time();
  if (!boot) return info_reply(chat_text::NO_UPTIME);
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(services_.clock.now() - *boot).count();
  // A wall clock set back to before the boot time gives a negative span, for which no sensible
  // uptime exists.
  if (secs < 0) return info_reply(chat_text::NO_UPTIME);
  // The operators run left to right, so each remainder is taken before its division. 93784 seconds
  // give 1 day, 2 hours and 3 minutes, shown as "1d 2h 3m"; below one day the day part is dropped.
  const long long d = secs / 86400, h = secs % 86400 / 3600, m = secs % 3600 / 60;
  std::string u = std::to_string(h) + "h " + std::to_string(m) + "m";
  if (d > 0) u = std::to_string(d) + "d " + u;
  return data_reply("Uptime: **" + u + "** (last boot: " + format_datetime_minutes(services_.clock.local(*boot)) + ").");
}

// Turns the folder word into a path and a label, checks that the directory exists, then hands its
// URI to the launcher.
std::optional<Json> ChatDispatcher::open_folder(const std::string& low) const {
  // The intent's phrases name one of the folders; a message without one goes on to the model.
  const auto key = folder_key(low);
  if (!key) return std::nullopt;
  const auto onedrive_var = services_.env.get("OneDrive");
  // A variable that is set but empty counts as unset; otherwise the OneDrive paths below would be
  // built from an empty base.
  const bool has_onedrive = onedrive_var && !onedrive_var->empty();
  const fs::path home = services_.env.home();
  fs::path folder;
  std::string shown;
  // The comma joins two assignments into one statement, so a case sets the path and its label
  // together.
  if (*key == "document") folder = services_.folders.documents(), shown = "Documents";
  else if (*key == "download") folder = services_.folders.downloads(), shown = "Downloads";
  else if (*key == "picture") folder = services_.folders.pictures(), shown = "Pictures";
  else if (*key == "video") folder = services_.folders.videos(), shown = "Videos";
  else if (*key == "music") folder = services_.folders.music(), shown = "Music";
  else if (*key == "onedrive") folder = has_onedrive ? fs::path(*onedrive_var) : home / "OneDrive", shown = "OneDrive";
  else {
    // "desktop" is the one key from folder_key that the cases above do not take.
    shown = "Desktop";
    folder = services_.folders.desktop();
    // A desktop inside OneDrive is preferred when it exists, the Japanese name being tried before
    // the English one. If neither is a directory, the platform's own desktop folder stays chosen.
    if (has_onedrive) {
      const fs::path od(*onedrive_var);
      if (is_dir(od / "デスクトップ")) folder = od / "デスクトップ";
      else if (is_dir(od / "Desktop")) folder = od / "Desktop";
    }
  }
  // Checked before launching, so a missing folder is reported in the chat.
  if (!is_dir(folder)) {
    std::string name = *key;
    // toupper needs a value in the unsigned char range, hence the cast. The name comes from the
    // key, so it is singular here: "Download".
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return error_reply("Could not find the **" + name + "** folder on this PC.");
  }
  // The file manager's own failure shows on the desktop; the reply only says what was asked.
  (void)services_.launch.open_uri(file_uri(folder));
  return info_reply("Opening **" + shown + "** folder…");
}

// Handles the three memory intents. Each branch first checks the functions it will call, since
// calling an empty std::function throws.
Json ChatDispatcher::memory_reply(const std::string& intent, const std::string& message) const {
  const UserMemorySeam& m = services_.memory;
  if (intent == "remember_me") {
    if (!m.extract_explicit_fact || !m.remember) return info_reply(chat_text::NOT_AVAILABLE);
    const auto fact = m.extract_explicit_fact(message);
    // Nothing is stored unless a fact could be read from the message; the user is asked what to
    // remember instead.
    if (!fact) return info_reply(chat_text::REMEMBER_WHAT);
    m.remember(*fact, "explicit");
    return info_reply("Got it — I'll remember: " + *fact + ".");
  }
  if (intent == "recall_me") {
    if (!m.list_all) return info_reply(chat_text::NOT_AVAILABLE);
    // Asks for at most 15 facts with a confidence of at least 0.3.
    const auto facts = m.list_all(15, 0.3);
    if (facts.empty()) return info_reply(chat_text::NO_MEMORIES);
    std::string out(chat_text::MEMORIES_HEADER);
    for (const std::string& f : facts) append_line(out, "• " + f);
    return info_reply(out);
  }
  // Reached for any intent other than the two above, which from immediate() means "forget_me".
  if (!m.extract_forget_target || !m.forget) return info_reply(chat_text::NOT_AVAILABLE);
  const auto target = m.extract_forget_target(message);
  if (!target) return info_reply(chat_text::FORGET_WHAT);
  const int n = m.forget(*target);
  // The reply follows the number actually removed, so a target that matches nothing is not
  // reported as done.
  if (n == 0) return info_reply("I don't have a memory matching \"" + *target + "\".");
  if (n == 1) return info_reply("Done — removed 1 memory matching \"" + *target + "\".");
  return info_reply("Done — removed " + std::to_string(n) + " memories matching \"" + *target + "\".");
}

// Tries the intents in turn and returns nothing when none fits. "open_folder" can also return
// nothing, when the message names no known folder.
std::optional<Json> ChatDispatcher::immediate(const std::string& intent, const Json& params,
                                              const std::string& message, const std::string& lang) {
  if (intent == "nav") {
    const std::string page = params.value("page", "");
    return navigate("Opening " + chat_text::page_name(page) + ".", page);
  }
  if (intent == "get_insights") {
    Json r = navigate(chat_text::INSIGHTS, "insights");
    r["extra"] = "load_insights";
    return r;
  }
  if (intent == "run_diagnose") {
    Json r = navigate(chat_text::DIAGNOSE, "troubleshoot");
    r["extra"] = "run_diagnose";
    return r;
  }
  if (intent == "cleanup_confirm") {
    // Nothing is deleted here: the reply is text with the action "cleanup" attached.
    Json r = info_reply(chat_text::CLEANUP);
    r["action"] = "cleanup";
    return r;
  }
  if (intent == "minimize_window") {
    // Without a window of our own (browser mode) there is nothing to minimise; saying it was
    // done would be untrue.
    bool minimised = false;
    try {
      // The function is tested first, so without one the call is skipped and the result is false.
      minimised = services_.minimize_window && services_.minimize_window();
    } catch (...) {
      minimised = true;  // the window exists; a failure to minimise it is ignored
    }
    return info_reply(minimised ? chat_text::MINIMIZED : chat_text::NO_WINDOW_TO_MINIMIZE);
  }
  if (intent == "scan") {
    if (!services_.start_scan || !services_.scanning) return info_reply(chat_text::NOT_AVAILABLE);
    // A running scan is left alone and a second one is not requested.
    if (services_.scanning()) return info_reply(chat_text::SCAN_RUNNING);
    const bool no_dupes = params.value("no_dupes", false);
    services_.start_scan(no_dupes);
    return action_reply(no_dupes ? chat_text::QUICK_SCAN : chat_text::FULL_SCAN, "scan_started");
  }
  if (intent == "cancel_scan") {
    // Both functions are needed: one tells whether there is anything to cancel, the other cancels
    // it.
    if (!services_.cancel_scan || !services_.scanning) return info_reply(chat_text::NOT_AVAILABLE);
    if (!services_.scanning()) return info_reply(chat_text::NO_SCAN_RUNNING);
    services_.cancel_scan();
    return info_reply(chat_text::SCAN_CANCELLED);
  }
  if (intent == "query_health" || intent == "query_disk" || intent == "query_issues" || intent == "query_startup") {
    // Fetched once and held for the whole branch, so the figures in one reply come from the same
    // record even if a new scan finishes meanwhile. A null pointer means there has been no scan
    // yet.
    const auto s = scan_data();
    if (intent == "query_health") {
      if (!s) return info_reply(chat_text::NO_SCAN_DATA);
      const int issues = s->value("issues", 0);
      // A missing issue count reads as 0 and a missing size as a dash, so the health line can
      // still be written.
      const std::string freeable = s->contains("total_freeable_fmt") ? json_text((*s)["total_freeable_fmt"]) : "—";
      return data_reply("Health score: " + std::to_string(scan::score_for_issues(issues)) + "/100 · " +
                        std::to_string(issues) + " issue(s) · " + freeable + " reclaimable.");
    }
    if (intent == "query_disk") {
      if (!s) return info_reply(chat_text::NO_DISK_DATA);
      const Json disk = s->value("disk", Json::object());
      return data_reply("Disk: " + json_text(disk.value("fmt_free", Json(""))) + " free of " +
                        json_text(disk.value("total_gb", Json(0))) + " GB (" +
                        json_text(disk.value("pct_free", Json(0))) + "% free).");
    }
    if (intent == "query_issues") {
      if (!s) return info_reply(chat_text::NO_ISSUES_DATA);
      return data_reply(std::to_string(s->value("issues", 0)) + " issue(s) found in the last scan.");
    }
    // The other three intents of this block have returned by now, which leaves "query_startup".
    if (!s) return info_reply(chat_text::NO_STARTUP_DATA);
    return data_reply(std::to_string(count_of(*s, "startup")) + " startup apps: " +
                      std::to_string(count_of(*s, "personal_apps")) + " personal, " +
                      std::to_string(count_of(*s, "it_apps")) + " IT-managed.");
  }
  if (intent == "query_ram") return query_ram();
  if (intent == "query_cpu") return query_cpu();
  if (intent == "query_uptime") return query_uptime();
  if (intent == "open_app") {
    const LaunchReply r = find_and_launch(services_.launch, extract_app_name(message));
    // A failed launch still carries its own text; the flag just selects the reply type.
    return chat_reply(r.ok ? "info" : "error", r.text);
  }
  if (intent == "close_app") {
    if (!services_.close_app) return info_reply(chat_text::NOT_AVAILABLE);
    const Json r = services_.close_app(extract_close_target(message));
    // A result without "ok" is treated as a failure.
    return chat_reply(r.value("ok", false) ? "info" : "error", r.value("msg", ""));
  }
  // ASCII folding is enough here, because the folder words are plain ASCII.
  if (intent == "open_folder") return open_folder(ascii_lower(message));
  if (intent == "remember_me" || intent == "recall_me" || intent == "forget_me") return memory_reply(intent, message);
  // Languages other than "ja" get the English greeting.
  if (intent == "greet") return chat_reply("text", lang == "ja" ? chat_text::GREETING_JA : chat_text::GREETING_EN);
  if (intent == "help") return chat_reply("help", chat_text::help_text());
  return std::nullopt;
}

}  // namespace tavro::assistant
