/*
 * Answers questions about the running system: processes, network, system facts, environment
 * variables and browser caches. The queries read the platform services and turn their records into
 * JSON; only the cache query measures folders, through scan::dir_size and after asking the guard.
 * When a process or network list cannot be read, the result keeps its usual shape with an empty
 * array, so callers need no separate error path for it.
 */
#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>
#include <tuple>
#include <unordered_map>

#include "assistant/queries.h"
#include "assistant/query_text.h"
#include "base/rounding.h"
#include "base/text.h"
#include "scan/size.h"

namespace tavro::assistant {

namespace fs = std::filesystem;

namespace {

// Memory as the task list writes it: "12,345 K".
std::string task_list_memory(std::int64_t bytes) { return with_thousands(bytes / 1024) + " K"; }

// Whole megabytes, rounded down: 8589934592 bytes give "8,192 MB".
std::string memory_mb(std::int64_t bytes) { return with_thousands(bytes / 1048576) + " MB"; }

int remote_port(const std::string& remote) {
  // The last colon is the one before the port; an IPv6 address has others of its own.
  const auto colon = remote.rfind(':');
  if (colon == std::string::npos) return 0;
  int port = 0;
  const char* begin = remote.data() + colon + 1;
  const char* end = remote.data() + remote.size();
  const auto [p, ec] = std::from_chars(begin, end, port);
  // The whole tail must be a number that fits an int. "host:443" gives 443, while "host:*" and an
  // empty tail give 0.
  return ec == std::errc() && p == end ? port : 0;
}

}  // namespace

Json SystemQueries::get_running_processes(std::string_view filter_name) const {
  Json processes = Json::array();
  const std::string filter = ascii_lower(filter_name);
  if (const auto list = services_.probe.list_processes()) {
    for (const auto& p : *list) {
      // The cap counts processes that passed the filter, so a match late in the list is still
      // found.
      if (processes.size() == MAX_FILES) break;
      if (!filter.empty() && ascii_lower(p.name).find(filter) == std::string::npos) continue;
      // The pid is written as text here, while get_network_connections writes it as a number.
      processes.push_back(Json{{"name", p.name}, {"pid", std::to_string(p.pid)}, {"mem", task_list_memory(p.resident_bytes)}});
    }
  }
  return Json{{"processes", processes}, {"filter", std::string(filter_name)}};
}

Json SystemQueries::get_network_info() const {
  Json ipv4 = Json::array();
  std::string raw;
  if (const auto list = services_.network.ipv4_addresses()) {
    for (const auto& a : *list) {
      ipv4.push_back(a.adapter + ": " + a.address);
      raw += a.adapter + ": inet " + a.address + "\n";
    }
  } else {
    // The error text goes into raw, which leaves ipv4 empty but still tells the reader why.
    raw = "(error: " + list.error().message + ")";
  }
  // The cut is made by bytes and may fall within a line. Trimming comes afterwards and removes the
  // line end left by the last adapter.
  if (raw.size() > 1500) raw.resize(1500);
  return Json{{"ipv4", ipv4}, {"raw", std::string(trim(raw))}};
}

Json SystemQueries::get_system_info() const {
  const platform::SystemFacts facts = services_.facts.read_system_facts();
  Json info = Json::object();
  const auto put = [&](const char* key, const std::string& value) {
    // An unknown fact is left out instead of shown empty, so readers must expect any of these keys
    // to be absent.
    if (!value.empty()) info[key] = value;
  };
  put("Host Name", facts.host_name);
  put("OS Name", facts.os_name);
  put("OS Version", facts.os_version);
  put("System Type", facts.machine_type);
  if (facts.total_memory_bytes) put("Total Physical Memory", memory_mb(*facts.total_memory_bytes));
  if (facts.available_memory_bytes) put("Available Physical Memory", memory_mb(*facts.available_memory_bytes));
  return Json{{"info", info}};
}

Json SystemQueries::get_network_connections() const {
  // The names are indexed by pid once, so that each connection needs a lookup and not a pass over
  // the process list. If the list cannot be read, the connections are still reported, with "?" as
  // the process.
  std::unordered_map<int, std::string> names;
  if (const auto list = services_.probe.list_processes()) {
    for (const auto& p : *list) names.emplace(p.pid, p.name);
  }
  Json out = Json::array();
  const auto table = services_.network.tcp_connections();
  if (!table) return Json{{"connections", out}};
  std::set<std::tuple<int, std::string, std::string>> seen;
  for (const auto& c : *table) {
    if (out.size() == MAX_CONNECTIONS) break;
    // Listening and closing sockets are left out, and so are connections whose owning process is
    // not known.
    if (c.state != "ESTABLISHED" || !c.pid) continue;
    // Only traffic with both ends on 127.* is dropped; a connection with one such end stays.
    if (starts_with(c.local, "127.") && starts_with(c.remote, "127.")) continue;
    // emplace reports false for a process, local and remote end already listed, so a repeated row
    // of the table appears once.
    if (!seen.emplace(*c.pid, c.local, c.remote).second) continue;
    const int port = remote_port(c.remote);
    // The iterators come from separate calls of PORT_LABELS(), so it must return the same table
    // each time. A port without a label is shown by number: 5000 becomes "TCP port 5000".
    const auto label = std::find_if(PORT_LABELS().begin(), PORT_LABELS().end(),
                                    [&](const PortLabel& l) { return l.port == port; });
    const bool known = label != PORT_LABELS().end();
    const auto name = names.find(*c.pid);
    out.push_back(Json{{"proto", "TCP"},
                       {"local", c.local},
                       {"remote", c.remote},
                       {"state", c.state},
                       {"pid", *c.pid},
                       {"process", name != names.end() ? name->second : "?"},
                       {"kind_en", known ? std::string(label->en) : "TCP port " + std::to_string(port)},
                       {"kind_ja", known ? std::string(label->ja) : "TCPポート " + std::to_string(port)}});
  }
  return Json{{"connections", out}};
}

Json SystemQueries::get_env_info() const {
  Json out = Json::object();
  // Only the names in ENV_VARS are reported, each of them even when unset; an unset variable and
  // an empty one both read as "".
  for (const std::string_view name : ENV_VARS) out[std::string(name)] = services_.env.get(std::string(name)).value_or("");
  return out;
}

Json SystemQueries::get_browser_cache_sizes() const {
  const auto& env = services_.env;
  const auto xdg = [&](const char* var, const char* fallback) {
    const std::string v = env.get(var).value_or("");
    // An empty variable counts as unset, as the XDG base directory rules ask.
    return v.empty() ? home() / fallback : fs::path(v);
  };
  const fs::path cache = xdg("XDG_CACHE_HOME", ".cache");
  const fs::path config = xdg("XDG_CONFIG_HOME", ".config");
  // Linux keeps a browser's disk caches below the cache folder and its GPU cache with the profile.
  const std::vector<std::pair<std::string, std::vector<fs::path>>> browsers = {
      {"Chrome",
       {cache / "google-chrome/Default/Cache", cache / "google-chrome/Default/Code Cache",
        config / "google-chrome/Default/GPUCache"}},
      {"Edge",
       {cache / "microsoft-edge/Default/Cache", cache / "microsoft-edge/Default/Code Cache",
        config / "microsoft-edge/Default/GPUCache"}},
      {"Firefox", {cache / "mozilla/firefox", home() / ".mozilla/firefox"}},
  };
  Json out = Json::object();
  for (const auto& [browser, folders] : browsers) {
    bool detected = false;
    std::int64_t total = 0;
    for (const fs::path& folder : folders) {
      std::error_code ec;
      if (!fs::exists(folder, ec)) continue;
      // Set before the guard is asked, so a browser whose cache folder is protected is still
      // reported as detected, without that folder's size.
      detected = true;
      if (!guard_.is_protected(folder)) total += scan::dir_size(folder);
    }
    if (!detected && total == 0) continue;
    const double mb = round1(double(total) / 1048576);
    // The text changes unit at 1 GB while cache_mb stays in megabytes: 536870912 bytes give "512.0
    // MB", and 1610612736 give "1.50 GB" beside a cache_mb of 1536.
    const std::string text = total < 1073741824 ? format_decimal(double(total) / 1048576, 1) + " MB"
                                                : format_decimal(double(total) / 1073741824, 2) + " GB";
    out[browser] = Json{{"detected", detected}, {"cache_mb", mb}, {"cache_str", text}};
  }
  return Json{{"browsers", out}};
}

}  // namespace tavro::assistant
