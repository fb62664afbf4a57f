/*
 * Builds the text that tells the assistant about the application, the machine and the last scan,
 * and keeps it in memory and in a file. context_text joins fixed knowledge lines, the machine
 * facts and an optional scan line. load_cache answers from memory first, then from the file, and
 * builds anew only when both are empty. build_cache replaces both copies. mutex_ guards the text
 * in memory, while write_mutex_ keeps file writes apart.
 */
#include "assistant/agent_cache.h"

#include <array>
#include <fstream>
#include <sstream>
#include <system_error>

#include "assistant/intents_text.h"
#include "base/rounding.h"
#include "base/text.h"

namespace tavro::assistant {

namespace {

namespace fs = std::filesystem;

// Each element becomes one line of the text. Neighbouring literals without a comma form a single
// element, and the array size must match the count: a missing element would be an empty line.
constexpr std::array<std::string_view, 10> KNOWLEDGE_AFTER_APP = {
    "[PAGES] Dashboard(overview), Storage, Monitor(live CPU/RAM/disk/battery/temp), Startup(IT-managed vs personal "
    "apps), Insights(AI suggestions), Organizer(Downloads cleanup), Events(system journal), Troubleshoot(rule-based "
    "diagnostics), Assistant(chat), History, Settings",
    "[COMMANDS the assistant understands]",
    "  navigate: \"go to storage\", \"open monitor\", \"show events\"",
    "  scan: \"run full scan\", \"quick scan\", \"cancel scan\"",
    "  health queries: \"how is my pc\", \"how much disk space\", \"how much RAM\", \"show issues\"",
    "  apps: \"open edge\", \"open vscode\", \"launch notepad\" (whitelist + applications menu search)",
    "  files: \"find resume\", \"list my desktop\", \"show downloads\"",
    "  system: \"show running processes\", \"what is my ip\", \"system info\", \"recent files\"",
    "  AI: free-form PC health questions answered by local Ollama (qwen2.5:3b)",
    "[LIMITS] read-only; never deletes/modifies files; no registry/firewall/antivirus changes; file search capped at "
    "25 results / 8 s; Ollama must be running for AI answers",
};

// Counts code points, not bytes, so a cut never splits a UTF-8 character: an "é" takes two bytes
// but counts once. Advancing by at least one byte guarantees that the loop ends.
std::string first_chars(std::string_view text, std::size_t max) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < max; ++n) {
    std::size_t length = 1;
    code_point_at(text, i, &length);
    i += std::max<std::size_t>(length, 1);
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

// A figure of the record as it is written ("123.4", and "100.0" for a whole figure of one
// decimal), "?" when missing.
std::string figure(const Json& value) { return value.is_number() ? value.dump() : "?"; }

}  // namespace

// Facts that are missing or empty are left out, except the user, who is then shown as "?". The
// result is therefore never empty.
std::string machine_facts_text(const MachineFacts& f) {
  std::string out;
  const auto add = [&](const std::string& fact) {
    if (!out.empty()) out += "  ";
    out += fact;
  };
  if (f.host && !f.host->empty()) add("Host:" + *f.host);
  add("User:" + (f.user.empty() ? std::string("?") : f.user));
  if (f.os && !f.os->empty()) add("OS:" + first_chars(*f.os, 20));
  // Uses decimal gigabytes, so 17179869184 bytes (16 GiB) appears as "RAM:17GB".
  if (f.ram_bytes && *f.ram_bytes > 0) add("RAM:" + std::to_string(round_whole(double(*f.ram_bytes) / 1e9)) + "GB");
  if (f.onedrive && !f.onedrive->empty()) add("OneDrive:" + *f.onedrive);
  return out;
}

// Expects an object, as context_text ensures. Missing score and free space show as "?", while
// missing issues and temporary files show as 0. The temporary total is in bytes: 52428800 becomes
// "50MB".
std::string last_scan_line(const Json& scan) {
  const Json disk = scan.value("disk", Json::object());
  const std::string issues = scan.contains("issues") && scan["issues"].is_number() ? figure(scan["issues"]) : "0";
  std::string temp = "0";
  if (scan.contains("total_temp") && scan["total_temp"].is_number())
    temp = std::to_string(round_whole(scan["total_temp"].get<double>() / 1048576.0));
  return "[LAST SCAN] score:" + figure(scan.value("score", Json())) + "/100  disk_free:" +
         figure(disk.is_object() ? disk.value("free_gb", Json()) : Json()) + "GB  RAM_used:?%  issues:" + issues +
         "  temp_files:" + temp + "MB";
}

std::string context_text(std::string_view system_label, const MachineFacts& facts, const Json* scan) {
  std::string out = "[APP] Dovrakel — local " + std::string(system_label) + " desktop utility. No cloud, no telemetry.";
  for (const std::string_view line : KNOWLEDGE_AFTER_APP) {
    out += '\n';
    out += line;
  }
  if (const std::string machine = machine_facts_text(facts); !machine.empty()) out += "\n[MACHINE] " + machine;
  if (scan && scan->is_object()) {
    try {
      // The line is complete before it is appended, so an exception leaves no half-written line in
      // out.
      out += "\n" + last_scan_line(*scan);
    } catch (...) {
      // A record that cannot be read only loses its line.
    }
  }
  return out;
}

// If the machine facts cannot be read, the text is still built with empty ones. A null scan leaves
// out the scan line.
std::string AgentCache::build_cache(const Json* scan) {
  MachineFacts facts;
  try {
    if (read_facts_) facts = read_facts_();
  } catch (...) {
    facts = MachineFacts{};
  }
  const std::string text = context_text(system_label_, facts, scan);
  {
    // Disk work happens under its own lock, so readers of the text in memory do not wait for it.
    std::lock_guard lock(write_mutex_);
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << text;  // a failed write keeps the text in memory only
  }
  std::lock_guard lock(mutex_);
  text_ = text;
  return text;
}

// Text found in the file is used as it stands, so facts from an earlier run stay until build_cache
// is called.
std::string AgentCache::load_cache() {
  {
    // Released before build_cache, which takes the same non-recursive mutex and would otherwise
    // deadlock.
    std::lock_guard lock(mutex_);
    if (!text_.empty()) return text_;
  }
  std::ifstream in(file_, std::ios::binary);
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    // An empty file, such as one left by a failed write, counts as no cache.
    if (!text.str().empty()) {
      std::lock_guard lock(mutex_);
      text_ = text.str();
      return text_;
    }
  }
  return build_cache();
}

}  // namespace tavro::assistant
