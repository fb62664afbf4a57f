#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.h"

// The short text about this application and machine that goes into every model prompt under
// "KNOWLEDGE BASE:", built at start-up and after each scan, kept in memory and in a cache file.
namespace tavro::assistant {

inline constexpr std::string_view AGENT_CACHE_FILE = "agent_context.txt";

// The machine facts of the "[MACHINE]" line; each is left out when it could not be read.
struct MachineFacts {
  std::optional<std::string> host;
  std::string user = "?";
  std::optional<std::string> os;  // at most 20 characters are shown
  std::optional<std::int64_t> ram_bytes;
  std::optional<std::string> onedrive;  // the last part of the OneDrive folder's path
};

// "Host:…  User:…  OS:…  RAM:…GB  OneDrive:…" (two spaces between facts).
std::string machine_facts_text(const MachineFacts& facts);
// "[LAST SCAN] score:…/100  disk_free:…GB  RAM_used:?%  issues:…  temp_files:…MB".
std::string last_scan_line(const Json& scan);
// The whole text: the application knowledge, the machine line, and the last-scan line when a
// scan record is given. system_label names the operating system in the "[APP]" line.
std::string context_text(std::string_view system_label, const MachineFacts& facts, const Json* scan);

class AgentCache {
 public:
  AgentCache(std::filesystem::path file, std::string system_label, std::function<MachineFacts()> read_facts)
      : file_(std::move(file)), system_label_(std::move(system_label)), read_facts_(std::move(read_facts)) {}

  // Builds the text (with the scan's line when a record is given), keeps it and writes the
  // cache file; a failed write leaves the text in memory only.
  std::string build_cache(const Json* scan = nullptr);
  // The kept text; else the cache file's; else a fresh build without a scan.
  std::string load_cache();

  const std::filesystem::path& file() const { return file_; }

 private:
  const std::filesystem::path file_;
  const std::string system_label_;
  const std::function<MachineFacts()> read_facts_;
  std::mutex mutex_;        // guards text_
  std::mutex write_mutex_;  // one file write at a time
  std::string text_;
};

}  // namespace tavro::assistant
