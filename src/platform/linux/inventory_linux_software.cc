// The software side of the Linux inventory: timers and crontabs not shipped by the distribution,
// recently installed packages of dpkg (Flatpak and snap are in inventory_linux_apps.cc).
#include <algorithm>
#include <map>
#include <span>
#include <system_error>

#include <zlib.h>

#include "base/file_text.h"
#include "base/local_time.h"
#include "base/text.h"
#include "platform/linux/inventory_linux.h"
#include "platform/linux/inventory_parse.h"

namespace tavro::platform {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

constexpr const char* SYSTEM_UNIT_DIRS[] = {"etc/systemd/system", "usr/local/lib/systemd/system",
                                            "usr/lib/systemd/system", "lib/systemd/system"};
constexpr const char* USER_UNIT_DIRS[] = {"etc/systemd/user", "usr/lib/systemd/user"};

std::string exec_start(std::string_view unit_text) {
  for (const std::string& raw : split(unit_text, "\n")) {
    std::string_view line = trim(raw);
    if (!line.starts_with("ExecStart=")) continue;
    line.remove_prefix(10);
    while (!line.empty() && (line.front() == '-' || line.front() == '@' || line.front() == '+' || line.front() == '!'))
      line.remove_prefix(1);
    return std::string(line);
  }
  return "";
}

// Rotated logs are read only this far: logrotate keeps a year of monthly logs, and the software
// list asks about the last months.
constexpr int MAX_ROTATED_LOGS = 6;
constexpr std::size_t MAX_LOG_BYTES = 32u << 20;

// The current log, the first rotation and the compressed older ones, newest first.
std::vector<std::string> dpkg_log_names() {
  std::vector<std::string> names{"var/log/dpkg.log", "var/log/dpkg.log.1"};
  for (int i = 2; i < 2 + MAX_ROTATED_LOGS; ++i) names.push_back("var/log/dpkg.log." + std::to_string(i) + ".gz");
  return names;
}

// A gzip file's text, cut at max_bytes; a file cut short gives what could be read.
std::optional<std::string> read_gzip(const fs::path& path, std::size_t max_bytes) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string text;
  char buf[1 << 16];
  while (text.size() < max_bytes) {
    const int n = gzread(file, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  gzclose(file);
  if (text.size() > max_bytes) text.resize(max_bytes);
  // A line cut by the limit or by a damaged file is no install record.
  if (const size_t nl = text.rfind('\n'); nl != std::string::npos) text.resize(nl + 1);
  return text;
}

}  // namespace

std::vector<std::string> LinuxInventory::unowned(const std::vector<std::string>& paths) const {
  if (paths.empty()) return {};
  std::vector<std::string> args{"dpkg-query", "-S"};
  args.insert(args.end(), paths.begin(), paths.end());
  // dpkg-query ends with 1 when some path has no package; the owned ones are still printed.
  auto out = tool(args, milliseconds(5'000), 1);
  if (!out) return paths;
  std::vector<std::string> owned = inventory::owned_paths_from_dpkg_query(*out);
  std::vector<std::string> rest;
  for (const std::string& path : paths)
    if (std::find(owned.begin(), owned.end(), path) == owned.end()) rest.push_back(path);
  return rest;
}

Result<std::vector<ScheduledTask>> LinuxInventory::scheduled_tasks() const {
  if (auto systemd = require_systemd(); !systemd) return fail(systemd.error().message);
  struct Found {
    inventory::TimerEntry timer;
    std::string unit_path;  // as the system sees it ("/lib/systemd/system/x.timer"); "" when not found
    std::string service_path;
    bool user = false;
  };
  std::vector<Found> found;
  auto locate = [&](const std::string& unit, bool user) -> std::string {
    if (unit.empty()) return "";
    std::error_code ec;
    // The user's own units live in the home folder, which is not below the system's root.
    if (user && fs::exists(home_ / ".config/systemd/user" / unit, ec)) return (home_ / ".config/systemd/user" / unit).string();
    for (const char* d : user ? std::span<const char* const>(USER_UNIT_DIRS) : std::span<const char* const>(SYSTEM_UNIT_DIRS))
      if (fs::exists(root_ / d / unit, ec)) return (fs::path("/") / d / unit).string();
    return "";
  };
  bool any_list = false;
  std::string why;
  for (bool user : {false, true}) {
    std::vector<std::string> args{"systemctl"};
    if (user) args.push_back("--user");
    for (const char* a : {"list-timers", "--all", "--output=json", "--no-pager"}) args.emplace_back(a);
    auto out = tool(args, milliseconds(6'000));
    auto timers = out ? inventory::timers_from_systemctl_json(*out)
                      : Result<std::vector<inventory::TimerEntry>>(fail(out.error().message));
    if (!timers) {
      if (why.empty()) why = timers.error().message;
      continue;
    }
    any_list = true;
    for (auto& t : *timers) found.push_back({t, locate(t.unit, user), locate(t.activates, user), user});
  }
  if (!any_list) return fail(why);

  std::vector<std::string> candidates;
  for (const Found& f : found)
    if (!f.unit_path.empty() && !f.unit_path.starts_with(home_.string())) candidates.push_back(f.unit_path);
  std::vector<std::string> not_shipped = unowned(candidates);
  std::vector<ScheduledTask> tasks;
  for (const Found& f : found) {
    const bool in_home = !f.unit_path.empty() && f.unit_path.starts_with(home_.string());
    const bool shipped = !f.unit_path.empty() && !in_home &&
                         std::find(not_shipped.begin(), not_shipped.end(), f.unit_path) == not_shipped.end();
    if (shipped) continue;
    ScheduledTask task;
    task.name = f.timer.unit;
    task.path = f.unit_path;
    task.state = f.timer.state;
    if (!f.service_path.empty())
      task.execute = exec_start((f.service_path.starts_with(home_.string()) ? read_file_text(f.service_path)
                                                                             : read(f.service_path))
                                    .value_or(""));
    task.author = f.user ? "user" : "system";
    tasks.push_back(std::move(task));
  }

  // The user's crontab, and the machine's cron.d files that no package installed.
  if (auto cron = tool({"crontab", "-l"}, milliseconds(3'000))) {
    for (const auto& entry : inventory::cron_entries(*cron))
      tasks.push_back({entry.schedule, "crontab (user)", "Ready", entry.command, "user"});
  }
  std::vector<std::string> cron_files;
  std::error_code ec;
  for (const auto& file : fs::directory_iterator(root_ / "etc/cron.d", ec))
    if (file.is_regular_file(ec) && !file.path().filename().string().starts_with("."))
      cron_files.push_back("/etc/cron.d/" + file.path().filename().string());
  for (const std::string& path : unowned(cron_files))
    for (const auto& entry : inventory::cron_entries(read(path).value_or("")))
      tasks.push_back({entry.schedule, path, "Ready", entry.command, "system"});
  return tasks;
}

Result<std::vector<InstalledPackage>> LinuxInventory::installed_since(std::chrono::system_clock::time_point cutoff) const {
  const std::string since = format_datetime(clock_.local(cutoff));
  std::vector<std::pair<std::string, InstalledPackage>> found;  // with the stamp of each install
  add_flatpaks(since, found);
  add_snaps(since, found);
  auto status = read("var/lib/dpkg/status");
  if (!status && found.empty()) return fail("The package database (/var/lib/dpkg/status) is not on this machine.");
  const auto installed = inventory::packages_from_dpkg_status(status.value_or(""));
  // The newest install of each package still installed. The logs are read newest first and
  // stop at the first that ends before the cut-off, since every older one does too.
  std::vector<std::vector<inventory::InstallEvent>> logs;
  for (const std::string& name : dpkg_log_names()) {
    auto text = name.ends_with(".gz") ? read_gzip(root_ / name, MAX_LOG_BYTES) : read(name);
    if (!text) continue;
    logs.push_back(inventory::installs_from_dpkg_log(*text));
    if (!logs.back().empty() && logs.back().back().stamp < since) break;
  }
  std::map<std::string, inventory::InstallEvent> latest;
  for (auto log = logs.rbegin(); log != logs.rend(); ++log) {
    for (auto& event : *log) {
      if (event.stamp < since || !installed.contains(event.name)) continue;
      latest[event.name] = event;
    }
  }
  for (const auto& [name, event] : latest) {
    const auto& facts = installed.at(name);
    InstalledPackage p;
    p.name = name;
    p.source = "dpkg";
    p.date = event.stamp.substr(0, 4) + event.stamp.substr(5, 2) + event.stamp.substr(8, 2);
    std::string maker = facts.maintainer;
    if (size_t lt = maker.find('<'); lt != std::string::npos) maker = std::string(trim(maker.substr(0, lt)));
    p.publisher = maker;
    p.version = facts.version;
    p.size_kb = facts.installed_size_kb;
    found.emplace_back(event.stamp, std::move(p));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<InstalledPackage> items;
  for (auto& [stamp, p] : found) items.push_back(std::move(p));
  return items;
}

}  // namespace tavro::platform
