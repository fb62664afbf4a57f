// The software side of the Linux inventory: timers and crontabs not shipped by the distribution,
// recently installed packages.
#include <algorithm>
#include <map>
#include <span>
#include <system_error>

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
  auto status = read("var/lib/dpkg/status");
  if (!status) return fail("The package database (/var/lib/dpkg/status) is not on this machine.");
  const auto installed = inventory::packages_from_dpkg_status(*status);
  const std::string since = format_datetime(clock_.local(cutoff));
  // The newest install of each package still installed; rotated logs are older, so the current
  // log is read last and wins.
  std::map<std::string, inventory::InstallEvent> latest;
  for (const char* log : {"var/log/dpkg.log.1", "var/log/dpkg.log"}) {
    for (auto& event : inventory::installs_from_dpkg_log(read(log).value_or(""))) {
      if (event.stamp < since || !installed.contains(event.name)) continue;
      latest[event.name] = event;
    }
  }
  std::vector<InstalledPackage> items;
  for (const auto& [name, event] : latest) {
    const auto& facts = installed.at(name);
    InstalledPackage p;
    p.name = name;
    p.date = event.stamp.substr(0, 4) + event.stamp.substr(5, 2) + event.stamp.substr(8, 2);
    std::string maker = facts.maintainer;
    if (size_t lt = maker.find('<'); lt != std::string::npos) maker = std::string(trim(maker.substr(0, lt)));
    p.publisher = maker;
    p.version = facts.version;
    p.size_kb = facts.installed_size_kb;
    items.push_back(std::move(p));
  }
  std::stable_sort(items.begin(), items.end(), [&](const InstalledPackage& a, const InstalledPackage& b) {
    return latest.at(a.name).stamp > latest.at(b.name).stamp;
  });
  return items;
}

}  // namespace tavro::platform
